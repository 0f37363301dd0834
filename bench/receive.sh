#!/usr/bin/env bash
# Receive throughput of the real application beside the machine's TCP-to-file floor, in the same run.
#   sender: bench/send_file.c (sendfile(2); built here with cc), the same for floor and app. (curl -T
#          was tried as the app's sender: its 64 KiB upload loop sends about 30 % slower than socat -b
#          1048576 does into the same receiver, which would have held the app below the floor.)
#   floor: the sender sends the file over TCP; socat -b 1048576 receives it into a file. No HTTP, no
#          event loop, 1 MiB reads and writes.
#   app:   the offer is posted with curl, then the sender posts the file's bytes to the data route with
#          a Content-Length head (auto-accept on, the phone already paired, offscreen window).
# Both write to the same file system: a tmpfs of their own by default, so that the disk's write-back does
# not decide; --disk puts them on the real disk instead (under /tmp; --disk-dir: under DIR). Floor and
# app runs are interleaved (their order alternates), so that other load on the machine weighs on both
# alike; the load average is printed at the start and at the end.
# For each size it prints every run, then the medians with their ranges: MB/s, app / floor, the app's
# CPU seconds per GiB (all its threads, user + system), its peak RSS growth over its RSS when the run
# began, and the worst event-loop stall during the run; and, for comparison, the CPU seconds per GiB of
# the floor's receiving socat ("flr CPU"). A last row per size is the "real phone" case:
# the phone peer (Qt socket writes, 256 KiB pieces) sending the same file once.
#   bench/receive.sh [--disk | --disk-dir DIR] [--runs N] [--sizes "256 1024"] [BUILD_DIR]
#                    (default: tmpfs, 7 runs, 256 MiB and 1 GiB, build/release)
# Runs itself inside the project's loopback-only network sandbox (tests/support/sandbox isolated).
set -euo pipefail
disk=""
runs=7
sizes="256 1024"
build=build/release
args=("$@")
while [ $# -gt 0 ]; do
  case "$1" in
    --disk) disk=/tmp ;;
    --disk-dir) disk=$2; shift ;;
    --runs) runs=$2; shift ;;
    --sizes) sizes=$2; shift ;;
    *) build=$1 ;;
  esac
  shift
done
if [ -z "${KESTRELINK_BENCH_INNER:-}" ]; then
  exec "$(dirname "$0")/../tests/support/sandbox" isolated env KESTRELINK_BENCH_INNER=1 bash "$0" "${args[@]}"
fi
for tool in socat curl bc cc /usr/bin/time; do
  command -v "$tool" > /dev/null || { echo "$tool is not installed (scripts/setup)"; exit 1; }
done
app=$build/bin/kestrelink
. "$(dirname "$0")/paired_app.sh"
peer=$build/bin/phone_peer
[ -x "$app" ] && [ -x "$peer" ] || { echo "build $build first (kestrelink, phone_peer)"; exit 1; }

app_pid=""
work=$(mktemp -d "${disk:-/tmp}/kestrelink-receive-bench.XXXXXX")
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2> /dev/null && wait "$app_pid" 2> /dev/null
  if [ -z "$disk" ]; then umount "$work" 2> /dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
if [ -z "$disk" ]; then
  # The sandbox is root of its own user and mount namespaces: a tmpfs of our own, gone with it.
  largest=$(printf '%s\n' $sizes | sort -n | tail -1)
  mount -t tmpfs -o size=$((largest * 3 + 256))M kestrelink-bench "$work"
fi
fs=$(stat -f -c %T "$work")
sender=$work/send_file
cc -O2 -o "$sender" "$(dirname "$0")/send_file.c"

tick=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
status_kb() { awk -v key="$2:" '$1 == key {print $2}' "/proc/$1/status"; }
now() { date +%s.%N; }
median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
range() { sort -g | awk -v f="$1" 'NR == 1 {lo = $1} {hi = $1} END {printf f "-" f, lo, hi}'; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

# The application, started once for all runs.
start_paired_app "$work/home" "$work/app.log" QT_LOGGING_RULES="kestrelink.bench.info=true"

echo "files on $fs ($work); $runs interleaved runs per size; load average at start: $(load)"
echo "machine: $(nproc) cores; CPU time per GiB has a resolution of 1/$tick s"

# Floor: one run. Prints "MB/s receiver_cpu_s_per_GiB".
floor_run() {
  local src=$1 bytes=$2 sink=$work/sink.bin
  /usr/bin/time -f '%U %S' -o "$work/floor.time" \
    socat -u -b 1048576 TCP-LISTEN:7000,reuseaddr OPEN:"$sink",creat,trunc &
  local receiver=$!
  for _ in $(seq 1 100); do ss -Hltn 'sport = :7000' | grep -q . && break; sleep 0.01; done
  local t0 t1
  t0=$(now)
  "$sender" 127.0.0.1 7000 "$src"
  wait "$receiver"
  t1=$(now)
  [ "$(stat -c %s "$sink")" = "$bytes" ] || { echo "floor: sink holds $(stat -c %s "$sink") bytes"; exit 1; }
  rm -f "$sink"
  echo "$(echo "$bytes / 1000000 / ($t1 - $t0)" | bc -l)" \
    "$(awk -v b="$bytes" '{print ($1 + $2) / (b / 1073741824)}' "$work/floor.time")"
}

# App: one run. Prints "MB/s cpu_s_per_GiB rss_growth_MiB worst_stall_ms".
app_run() {
  local src=$1 bytes=$2 name
  name=$(basename "$src")
  local offer id
  offer=$(curl -sS -H 'Content-Type: application/json' \
    -d "{\"fileName\":\"$name\",\"sizeBytes\":$bytes,\"fromName\":\"Bench\",\"fromDeviceId\":\"phone-peer-0001\"}" \
    http://127.0.0.1:5656/api/v1/transfer/offer)
  id=$(sed -n 's/.*"transferId":"\([^"]*\)".*/\1/p' <<< "$offer")
  [ -n "$id" ] || { echo "offer refused: $offer" >&2; exit 1; }
  local rss0 cpu0 lines t0 t1 cpu1 peak answer
  rss0=$(status_kb "$app_pid" VmRSS)
  echo 5 > "/proc/$app_pid/clear_refs" # the peak counts from here
  lines=$(wc -l < "$work/app.log")
  cpu0=$(cpu_ticks "$app_pid")
  t0=$(now)
  local head
  printf -v head 'POST /api/v1/transfer/%s/data HTTP/1.1\r\nHost: 127.0.0.1:5656\r\nContent-Type: %s\r\nContent-Length: %s\r\nX-Kestrelink-Offset: 0\r\nConnection: close\r\n\r\n' \
    "$id" application/octet-stream "$bytes"
  answer=$("$sender" 127.0.0.1 5656 "$src" "$head")
  t1=$(now)
  cpu1=$(cpu_ticks "$app_pid")
  peak=$(status_kb "$app_pid" VmHWM)
  grep -q '"success":true' <<< "$answer" || { echo "upload failed: $answer" >&2; exit 1; }
  cmp -s "$src" "$save/$name" || { echo "saved file differs" >&2; exit 1; }
  rm -f "$save/$name"
  sleep 1.1 # the probe reports each second's worst lateness: let it report the last one
  local stall
  stall=$(tail -n +"$((lines + 1))" "$work/app.log" | sed -n 's/.*worst lateness \([0-9]*\) ms.*/\1/p' |
    sort -n | tail -1)
  echo "$(echo "$bytes / 1000000 / ($t1 - $t0)" | bc -l)" \
    "$(echo "($cpu1 - $cpu0) / $tick / ($bytes / 1073741824)" | bc -l)" \
    "$(echo "($peak - $rss0) / 1024" | bc -l)" "${stall:-0}"
}

# The real phone's case: the phone peer sends once. Prints "MB/s cpu_s_per_GiB".
phone_run() {
  local src=$1 bytes=$2 name
  name=$(basename "$src")
  local cpu0 cpu1 t0 t1
  cpu0=$(cpu_ticks "$app_pid")
  t0=$(now)
  "$peer" send "$src" --port 5656 > "$work/send.log"
  t1=$(now)
  cpu1=$(cpu_ticks "$app_pid")
  grep -q '"status":200' <(tail -1 "$work/send.log") || { echo "phone peer send failed:" >&2; cat "$work/send.log" >&2; exit 1; }
  cmp -s "$src" "$save/$name" || { echo "saved file differs" >&2; exit 1; }
  rm -f "$save/$name"
  echo "$(echo "$bytes / 1000000 / ($t1 - $t0)" | bc -l)" \
    "$(echo "($cpu1 - $cpu0) / $tick / ($bytes / 1073741824)" | bc -l)"
}

summary=()
for mib in $sizes; do
  src=$work/src-$mib.bin
  head -c "${mib}M" /dev/urandom > "$src"
  bytes=$(stat -c %s "$src")
  echo
  printf '%-9s %-4s %10s %10s %8s %10s %12s %10s %10s\n' size run "floor MB/s" "app MB/s" "app/flr" \
    "CPU s/GiB" "RSS +MiB" "stall ms" "flr CPU"
  : > "$work/results"
  for run in $(seq 1 "$runs"); do
    if [ $((run % 2)) -eq 1 ]; then
      flr=$(floor_run "$src" "$bytes")
      out=$(app_run "$src" "$bytes")
    else
      out=$(app_run "$src" "$bytes")
      flr=$(floor_run "$src" "$bytes")
    fi
    read -r rate cpu rss stall <<< "$out"
    read -r floor fcpu <<< "$flr"
    ratio=$(echo "$rate / $floor" | bc -l)
    echo "$floor $rate $ratio $cpu $rss $stall $fcpu" >> "$work/results"
    printf '%-9s %-4s %10.0f %10.0f %7.0f%% %10.2f %12.1f %10s %10.2f\n' "$mib MiB" "$run" "$floor" "$rate" \
      "$(echo "100 * $ratio" | bc -l)" "$cpu" "$rss" "$stall" "$fcpu"
  done
  col() { awk -v c="$1" '{print $c}' "$work/results"; }
  line=$(printf '%-9s %-4s %10s %10s %8s %10s %12s %10s %10s' "$mib MiB" med \
    "$(col 1 | median | xargs printf '%.0f')" "$(col 2 | median | xargs printf '%.0f')" \
    "$(printf '%.0f%%' "$(echo "100 * $(col 3 | median)" | bc -l)")" \
    "$(col 4 | median | xargs printf '%.2f')" "$(col 5 | sort -g | tail -1 | xargs printf '%.1f')" \
    "$(col 6 | sort -n | tail -1)" "$(col 7 | median | xargs printf '%.2f')")
  ranges=$(printf '%-9s %-4s %10s %10s %8s %10s %12s %10s %10s' "" range "$(col 1 | range %.0f)" \
    "$(col 2 | range %.0f)" "$(col 3 | awk '{print 100 * $1}' | range %.0f)" "$(col 4 | range %.2f)" \
    "$(col 5 | range %.1f)" "$(col 6 | range %.0f)" "$(col 7 | range %.2f)")
  echo "$line"
  echo "$ranges"
  out=$(phone_run "$src" "$bytes")
  read -r prate pcpu <<< "$out"
  phone=$(printf '%-9s %-4s %10s %10.0f %8s %10.2f   (phone peer, one run)' "$mib MiB" phone - "$prate" - "$pcpu")
  echo "$phone"
  summary+=("$line" "$ranges" "$phone")
  rm -f "$src"
done

echo
echo "summary ($fs; rss: worst run; stall: worst run; load average at end: $(load))"
printf '%-9s %-4s %10s %10s %8s %10s %12s %10s %10s\n' size "" "floor MB/s" "app MB/s" "app/flr" "CPU s/GiB" \
  "RSS +MiB" "stall ms" "flr CPU"
printf '%s\n' "${summary[@]}"
