#!/usr/bin/env bash
# Send throughput of the application's send path: 256 MiB and 1 GiB files go from bench_send (a pairing
# controller running its send queue, as the app does) in host 1 of a simulated LAN to `phone_peer
# serve` in host 2 writing to tmpfs; as the floor, the same bytes go over the same veth link to the
# same receiver with `curl -T FILE -X POST -H "Expect:"`. Runs alternate between the two; prints the
# median and range of MB/s of both and their ratio, and the app's CPU seconds per GiB, peak RSS
# growth and worst event-loop stall, with the goal beside them.
#   bench/send.sh [BUILD_DIR] [RUNS]      (default build/release and 3 runs, from the repository)
# Runs itself inside the project's network sandbox (tests/support/sandbox lan 2).
set -euo pipefail
build=${1:-build/release}
runs=${2:-3}
if [ -z "${KESTRELINK_BENCH_INNER:-}" ]; then
  exec "$(dirname "$0")/../tests/support/sandbox" lan 2 env KESTRELINK_BENCH_INNER=1 bash "$0" "$@"
fi
sandbox=$KESTRELINK_SANDBOX
phone=192.168.77.12
url=http://$phone:5656/api/v1/transfer
work=$(mktemp -d /dev/shm/kestrelink-send.XXXXXX)
inbox=$work/inbox
mkdir -p "$inbox"
peer_pid=""
cleanup() { [ -n "$peer_pid" ] && kill "$peer_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
now() { date +%s.%N; }
# median and range of the numbers given
stats() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {
  m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "%.1f (%.1f-%.1f)", m, v[1], v[NR] }'; }
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {
  print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

"$sandbox" exec 2 "$build/bin/phone_peer" serve --device-id bench-phone --no-udp --save "$inbox" \
  --seconds 100000 > "$work/peer.log" &
peer_pid=$!
for _ in $(seq 1 100); do grep -q serving "$work/peer.log" 2>/dev/null && break; sleep 0.1; done

printf '%-8s %-12s %22s %14s %16s %16s\n' size sender "MB/s median (range)" "CPU s/GiB" "RSS growth MiB" "worst stall ms"
for mib in 256 1024; do
  src=$work/src.bin
  head -c "${mib}M" /dev/urandom > "$src"
  bytes=$(stat -c %s "$src")
  curl_rates=(); app_rates=(); cpus=(); growths=(); stalls=()
  for run in $(seq 1 "$runs"); do
    # Floor: curl posts the file to the phone's data route of a transfer offered for it.
    id=$(curl -s -X POST -H 'Content-Type: application/json' \
      -d "{\"fileName\":\"curl.bin\",\"sizeBytes\":$bytes,\"fromDeviceId\":\"curl\"}" "$url/offer" |
      sed -n 's/.*"transferId":"\([^"]*\)".*/\1/p')
    t0=$(now)
    code=$(curl -s -o /dev/null -w '%{http_code}' -T "$src" -X POST -H "Expect:" -H "X-Kestrelink-Offset: 0" \
      "$url/$id/data")
    t1=$(now)
    [ "$code" = 200 ] || { echo "curl upload answered $code"; tail -3 "$work/peer.log"; exit 1; }
    curl_rates+=("$(echo "$bytes / 1000000 / ($t1 - $t0)" | bc -l)")
    rm -f "$inbox"/*

    # The application's send path.
    read -r seconds cpu growth stall < <(QT_LOGGING_RULES="kestrelink.*.debug=false" \
      "$build/bin/bench_send" "$src" "$phone" bench-phone)
    cmp -s "$src" "$inbox/src.bin" || { echo "the phone's copy differs"; exit 1; }
    app_rates+=("$(echo "$bytes / 1000000 / $seconds" | bc -l)")
    cpus+=("$(echo "$cpu / ($bytes / 1073741824)" | bc -l)")
    growths+=("$growth"); stalls+=("$stall")
    rm -f "$inbox"/*
  done
  printf '%-8s %-12s %22s %14s %16s %16s\n' "${mib} MiB" curl "$(stats "${curl_rates[@]}")" - - -
  printf '%-8s %-12s %22s %14s %16s %16s\n' "" kestrelink "$(stats "${app_rates[@]}")" \
    "$(stats "${cpus[@]}")" "$(stats "${growths[@]}")" "$(stats "${stalls[@]}")"
  printf '%-8s %-12s %21.2f   goal: >= 1.0 x curl, <= 0.5 CPU s/GiB\n' "" "app / curl" \
    "$(echo "$(median "${app_rates[@]}") / $(median "${curl_rates[@]}")" | bc -l)"
  rm -f "$src"
done
