#!/usr/bin/env bash
# Per-file latency of small receives: what one file costs from the phone's data request to the
# desktop's "saved" answer, when the answer waits for the file's data and folder entry to reach the
# disk. The application runs paired and auto-accepting (bench/paired_app.sh); for each file curl posts
# the offer, then the bytes to the data route, and the data request's time (connect to last byte of the
# answer) is taken. Files go to the real disk under /tmp by default (--dir DIR: a folder on another
# file system), where the flush is what it costs in use; a tmpfs would hide it.
# Prints, per size, the median, 90th percentile and worst data-request time in milliseconds and the
# files per second of the whole offer-and-upload sequence.
#   bench/receive_small.sh [--dir DIR] [--files N] [--sizes "4 256 1024"] [BUILD_DIR]
#                          (default: /tmp, 100 files, 4 KiB, 256 KiB and 1 MiB, build/release)
# Runs itself inside the project's loopback-only network sandbox (tests/support/sandbox isolated).
set -euo pipefail
dir=/tmp
files=100
sizes="4 256 1024"
build=build/release
args=("$@")
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift ;;
    --files) files=$2; shift ;;
    --sizes) sizes=$2; shift ;;
    *) build=$1 ;;
  esac
  shift
done
if [ -z "${KESTRELINK_BENCH_INNER:-}" ]; then
  exec "$(dirname "$0")/../tests/support/sandbox" isolated env KESTRELINK_BENCH_INNER=1 bash "$0" "${args[@]}"
fi
for tool in curl bc; do
  command -v "$tool" > /dev/null || { echo "$tool is not installed (scripts/setup)"; exit 1; }
done
app=$build/bin/kestrelink
. "$(dirname "$0")/paired_app.sh"
[ -x "$app" ] || { echo "build $build first (kestrelink)"; exit 1; }

app_pid=""
work=$(mktemp -d "$dir/kestrelink-receive-small.XXXXXX")
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2> /dev/null && wait "$app_pid" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
start_paired_app "$work/home" "$work/app.log"
now() { date +%s.%N; }
pick() { sort -g | awk -v q="$1" '{a[NR] = $1} END {i = int(NR * q + 0.999); if (i < 1) i = 1; print a[i]}'; }

echo "files on $(stat -f -c %T "$work") ($work); $files files per size; load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-9s %10s %10s %10s %10s\n' size "med ms" "p90 ms" "max ms" "files/s"
for kib in $sizes; do
  src=$work/src-$kib.bin
  head -c "${kib}K" /dev/urandom > "$src"
  bytes=$(stat -c %s "$src")
  : > "$work/times"
  t0=$(now)
  for i in $(seq 1 "$files"); do
    name="small-$kib-$i.bin"
    offer=$(curl -sS -H 'Content-Type: application/json' \
      -d "{\"fileName\":\"$name\",\"sizeBytes\":$bytes,\"fromName\":\"Bench\",\"fromDeviceId\":\"phone-peer-0001\"}" \
      http://127.0.0.1:5656/api/v1/transfer/offer)
    id=$(sed -n 's/.*"transferId":"\([^"]*\)".*/\1/p' <<< "$offer")
    [ -n "$id" ] || { echo "offer refused: $offer" >&2; exit 1; }
    out=$(curl -sS -w '\n%{time_total}' -H 'Content-Type: application/octet-stream' \
      -H 'X-Kestrelink-Offset: 0' --data-binary @"$src" "http://127.0.0.1:5656/api/v1/transfer/$id/data")
    grep -q '"success":true' <<< "$out" || { echo "upload failed: $out" >&2; exit 1; }
    echo "$(tail -1 <<< "$out") * 1000" | bc -l >> "$work/times"
  done
  t1=$(now)
  printf '%-9s %10.1f %10.1f %10.1f %10.1f\n' "$kib KiB" "$(pick 0.5 < "$work/times")" \
    "$(pick 0.9 < "$work/times")" "$(pick 1 < "$work/times")" "$(echo "$files / ($t1 - $t0)" | bc -l)"
  rm -f "$src" "$save"/small-"$kib"-*.bin
done
