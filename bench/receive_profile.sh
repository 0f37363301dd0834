#!/usr/bin/env bash
# Where the application's receive time goes: one upload of MIB MiB (curl -T after an offer, files on a
# tmpfs of their own) watched three ways, each in a run of its own:
#   1. strace -c: system calls by kind and count, hence bytes per socket read and event-loop wake-ups
#      (poll calls) per MiB;
#   2. perf record (user space; the kernel's part shows as system time in /proc): the hottest symbols;
#   3. user and system CPU seconds from /proc, unwatched.
#   bench/receive_profile.sh [BUILD_DIR] [MIB]      (default build/release, 256)
# Runs itself inside the project's loopback-only network sandbox (tests/support/sandbox isolated).
set -euo pipefail
build=${1:-build/release}
mib=${2:-256}
if [ -z "${KESTRELINK_BENCH_INNER:-}" ]; then
  exec "$(dirname "$0")/../tests/support/sandbox" isolated env KESTRELINK_BENCH_INNER=1 bash "$0" "$@"
fi
app=$build/bin/kestrelink
. "$(dirname "$0")/paired_app.sh"
work=$(mktemp -d /tmp/kestrelink-receive-profile.XXXXXX)
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2> /dev/null && wait "$app_pid" 2> /dev/null
  umount "$work" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mount -t tmpfs -o size=$((mib * 3 + 256))M kestrelink-profile "$work"
out=${KESTRELINK_PROFILE_OUT:-/tmp/kestrelink-receive-profile}
mkdir -p "$out"

start_paired_app "$work/home" "$work/app.log"
src=$work/src.bin
head -c "${mib}M" /dev/urandom > "$src"
bytes=$(stat -c %s "$src")

upload() {
  local offer id
  offer=$(curl -sS -H 'Content-Type: application/json' \
    -d "{\"fileName\":\"src.bin\",\"sizeBytes\":$bytes,\"fromName\":\"Bench\",\"fromDeviceId\":\"phone-peer-0001\"}" \
    http://127.0.0.1:5656/api/v1/transfer/offer)
  id=$(sed -n 's/.*"transferId":"\([^"]*\)".*/\1/p' <<< "$offer")
  curl -sS -o /dev/null -T "$src" -X POST -H 'Expect:' -H 'X-Kestrelink-Offset: 0' \
    "http://127.0.0.1:5656/api/v1/transfer/$id/data"
  rm -f "$save/src.bin"
}

echo "== system calls during one upload of $mib MiB (strace -c -f)"
strace -c -f -p "$app_pid" -o "$out/strace.txt" &
tracer=$!
sleep 0.5
upload
sleep 0.2
kill -INT "$tracer"; wait "$tracer" 2> /dev/null || true
cat "$out/strace.txt"
awk -v mib="$mib" '$NF ~ /^(read|recvfrom|readv|splice|poll|ppoll|epoll_wait|write|pwrite64|futex)$/ {
  printf "%-10s %10d calls  %8.1f per MiB\n", $NF, $4, $4 / mib }' "$out/strace.txt"

echo "== hottest user-space symbols (perf record, one upload)"
if perf record -q -F 2000 -g -o "$out/perf.data" -p "$app_pid" -- sleep 3600 2> "$out/perf.err" &
then
  recorder=$!
  sleep 0.5
  upload
  kill -INT "$recorder"; wait "$recorder" 2> /dev/null || true
  perf report -q -i "$out/perf.data" --no-children --sort symbol --stdio 2> /dev/null | grep -v '^$' |
    grep '%' | head -40 || cat "$out/perf.err"
fi

echo "== CPU of one unwatched upload"
ticks() { awk '{print $14, $15}' "/proc/$app_pid/stat"; }
read -r u0 s0 <<< "$(ticks)"
t0=$(date +%s.%N)
upload
t1=$(date +%s.%N)
read -r u1 s1 <<< "$(ticks)"
tick=$(getconf CLK_TCK)
echo "MB/s $(echo "$bytes / 1000000 / ($t1 - $t0)" | bc -l | xargs printf %.0f)," \
  "user $(echo "($u1 - $u0) / $tick / ($bytes / 1073741824)" | bc -l | xargs printf %.2f) s/GiB," \
  "system $(echo "($s1 - $s0) / $tick / ($bytes / 1073741824)" | bc -l | xargs printf %.2f) s/GiB"
