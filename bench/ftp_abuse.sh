#!/usr/bin/env bash
# What misbehaving FTP clients cost the FTP server (bench_ftp_serve, the server alone): descriptors
# and RSS while 2,000 control connections are held (from one address, then from 200), RSS after 2,000
# sessions opened and closed one after another, the worst event-loop stall while a 60,000-entry folder
# is listed, and the rate at which wrong passwords are answered to 48 parallel sessions from 8
# addresses (with how long a right login from another address takes meanwhile).
#   bench/ftp_abuse.sh [SERVER_BINARY]        (default build/dev/bin/bench_ftp_serve)
# Runs itself inside the project's loopback-only network sandbox (tests/support/sandbox isolated).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
serve=$(realpath "${1:-build/dev/bin/bench_ftp_serve}")
if [ -z "${KESTRELINK_BENCH_INNER:-}" ]; then
  exec "$here/../tests/support/sandbox" isolated env KESTRELINK_BENCH_INNER=1 bash "$0" "$serve"
fi
ulimit -n "$(ulimit -Hn)"
work=$(mktemp -d /dev/shm/kestrelink-ftp-abuse.XXXXXX)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/root/big"
(cd "$work/root/big" && seq -f "entry-%06g.txt" 1 60000 | xargs touch)

QT_LOGGING_RULES="kestrelink.bench.info=true" "$serve" 2121 "$work/root" bench benchpass > "$work/serve.log" 2>&1 &
pid=$!
for _ in $(seq 1 100); do grep -q "listening on port" "$work/serve.log" && break; sleep 0.1; done
sleep 1
rss() { awk '$1 == "VmRSS:" {printf "%.1f MiB", $2 / 1024}' "/proc/$pid/status"; }
fds() { ls "/proc/$pid/fd" | wc -l; }
echo "idle: $(fds) descriptors, RSS $(rss)"

for addresses in 1 200; do
  coproc HOLD { python3 "$here/ftp_abuse.py" hold 2121 2000 "$addresses"; }
  read -r line <&"${HOLD[0]}"
  sleep 1
  echo "$line from $addresses address(es): server $(fds) descriptors, RSS $(rss)"
  echo >&"${HOLD[1]}"
  wait "$HOLD_PID" 2>/dev/null || true
  sleep 3
  echo "  after they closed: $(fds) descriptors, RSS $(rss)"
done

python3 "$here/ftp_abuse.py" churn 2121 2000
sleep 3
echo "  after: $(fds) descriptors, RSS $(rss)"

sleep 1.2
lines=$(wc -l < "$work/serve.log")
start=$(date +%s.%N)
curl -sS --max-time 120 "ftp://bench:benchpass@127.0.0.1:2121/big/" -o "$work/list.txt"
end=$(date +%s.%N)
sleep 1.2 # the probe reports once a second
stall=$(tail -n +"$((lines + 1))" "$work/serve.log" | sed -n 's/.*worst lateness \([0-9]*\) ms.*/\1/p' | sort -n | tail -1)
printf 'LIST of 60,000 entries: %d lines in %.2f s, worst event-loop stall %s ms\n' \
  "$(wc -l < "$work/list.txt")" "$(echo "$end - $start" | bc -l)" "${stall:-?}"

python3 "$here/ftp_abuse.py" guess 2121 20 48 8
echo "end: $(fds) descriptors, RSS $(rss)"
