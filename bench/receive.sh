#!/usr/bin/env bash
# Receive throughput of the real application: the phone peer sends 256 MiB and 1 GiB files to the
# app (offscreen, auto-accept on, the phone already paired) and, as the floor, the same bytes over a
# plain TCP connection into socat writing a file. Prints MB/s, the app's CPU seconds per GiB, its peak
# RSS growth over idle, and the worst event-loop stall while receiving.
#   bench/receive.sh [BUILD_DIR]      (default build/release, from the repository)
# Runs itself inside the project's loopback-only network sandbox (tests/support/sandbox isolated).
set -euo pipefail
build=${1:-build/release}
if [ -z "${KESTRELINK_BENCH_INNER:-}" ]; then
  exec "$(dirname "$0")/../tests/support/sandbox" isolated env KESTRELINK_BENCH_INNER=1 bash "$0" "$@"
fi
app=$build/bin/kestrelink
peer=$build/bin/phone_peer
work=$(mktemp -d /tmp/kestrelink-bench.XXXXXX)
app_pid=""
cleanup() { [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
tick=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
status_kb() { awk -v key="$2:" '$1 == key {print $2}' "/proc/$1/status"; }
now() { date +%s.%N; }

printf '%-10s %-16s %10s %14s %16s %16s\n' size path MB/s "CPU s/GiB" "RSS growth MiB" "worst stall ms"
for mib in 256 1024; do
  src=$work/src.bin
  head -c "${mib}M" /dev/urandom > "$src"
  bytes=$(stat -c %s "$src")

  # Floor: the same bytes through a plain TCP connection into a file.
  socat -u TCP-LISTEN:7000,reuseaddr OPEN:"$work/sink.bin",creat,trunc &
  socat_pid=$!
  sleep 0.3
  t0=$(now)
  "$peer" stream "$src" --host 127.0.0.1 --port 7000 > /dev/null
  wait "$socat_pid"
  t1=$(now)
  floor=$(echo "$bytes / 1000000 / ($t1 - $t0)" | bc -l)
  printf '%-10s %-16s %10.0f %14s %16s %16s\n' "${mib} MiB" "socat floor" "$floor" - - -
  rm -f "$work/sink.bin"

  # The application.
  home=$work/home
  rm -rf "$home"
  support=$home/.local/share/Kestrelink
  mkdir -p "$support"
  printf '{"preferredPort":5656,"requireConfirmation":false,"discoveryVisible":false}' > "$support/connection_settings.json"
  printf '{"deviceId":"phone-peer-0001","name":"Phone Peer","platform":"android","ipAddress":"127.0.0.1","port":5656}' \
    > "$support/connected_phone.json"
  HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config QT_QPA_PLATFORM=offscreen \
    QT_LOGGING_RULES="kestrelink.bench.info=true" "$app" > "$work/app.log" 2>&1 &
  app_pid=$!
  for _ in $(seq 1 100); do
    "$peer" discover --port 5656 > /dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 1
  idle_kb=$(status_kb "$app_pid" VmRSS)
  echo 5 > "/proc/$app_pid/clear_refs" # restart the peak count from here
  cpu0=$(cpu_ticks "$app_pid")
  log_lines=$(wc -l < "$work/app.log")
  t0=$(now)
  "$peer" send "$src" --port 5656 > "$work/send.log"
  t1=$(now)
  cpu1=$(cpu_ticks "$app_pid")
  peak_kb=$(status_kb "$app_pid" VmHWM)
  stall=$(tail -n +"$((log_lines + 1))" "$work/app.log" | sed -n 's/.*worst lateness \([0-9]*\) ms.*/\1/p' | sort -n | tail -1)
  kill -TERM "$app_pid"; wait "$app_pid" || true; app_pid=""
  grep -q '"status":200' <(tail -1 "$work/send.log") || { echo "send failed:"; cat "$work/send.log"; exit 1; }
  saved=$home/Documents/Kestrelink/src.bin
  cmp -s "$src" "$saved" || { echo "saved file differs"; exit 1; }
  rate=$(echo "$bytes / 1000000 / ($t1 - $t0)" | bc -l)
  cpu_per_gib=$(echo "($cpu1 - $cpu0) / $tick / ($bytes / 1073741824)" | bc -l)
  growth=$(echo "($peak_kb - $idle_kb) / 1024" | bc -l)
  printf '%-10s %-16s %10.0f %14.2f %16.1f %16s\n' "${mib} MiB" "kestrelink" "$rate" "$cpu_per_gib" "$growth" "${stall:-?}"
  printf '%-10s %-16s %9.0f%%\n' "" "app / floor" "$(echo "100 * $rate / $floor" | bc -l)"
  rm -f "$src"
done
