#!/usr/bin/env bash
# FTP throughput of SimpleFtpServer beside vsftpd, in the same run: curl downloads (RETR) and uploads
# (STOR) a file from and to each server over loopback, runs interleaved. Prints MB/s and the server's
# CPU seconds per GiB for each run, the medians with their ranges, and our server's peak RSS growth
# over idle and its worst event-loop stall; beside our figures, their goal.
#   bench/ftp.sh [BUILD_DIR] [MIB] [RUNS]      (default build/release, 1024 MiB, 3 runs)
# Files live on tmpfs (/dev/shm) so that the disk's write-back does not decide. Runs itself inside the
# project's loopback-only network sandbox (tests/support/sandbox isolated).
set -euo pipefail
build=${1:-build/release}
mib=${2:-1024}
runs=${3:-3}
if [ -z "${KESTRELINK_BENCH_INNER:-}" ]; then
  exec "$(dirname "$0")/../tests/support/sandbox" isolated env KESTRELINK_BENCH_INNER=1 bash "$0" "$@"
fi
serve=$build/bin/bench_ftp_serve
command -v vsftpd > /dev/null || PATH=$PATH:/usr/sbin
command -v vsftpd > /dev/null || { echo "vsftpd is not installed (scripts/setup)"; exit 1; }
work=$(mktemp -d /dev/shm/kestrelink-ftp-bench.XXXXXX)
ours_pid=""
vs_pid=""
cleanup() {
  [ -n "$ours_pid" ] && kill "$ours_pid" 2>/dev/null
  [ -n "$vs_pid" ] && kill "$vs_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

tick=$(getconf CLK_TCK)
status_kb() { awk -v key="$2:" '$1 == key {print $2}' "/proc/$1/status"; }
now() { date +%s.%N; }
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
range() { sort -n | awk 'NR == 1 {lo = $1} {hi = $1} END {printf "%.0f-%.0f", lo, hi}'; }

mkdir -p "$work/ours" "$work/vs"
src=$work/src.bin
head -c "${mib}M" /dev/urandom > "$src"
bytes=$(stat -c %s "$src")
# The same file in both roots (a hard link: one copy in memory).
ln "$src" "$work/ours/file.bin"
ln "$src" "$work/vs/file.bin"
chmod 755 "$work/vs"

# vsftpd, anonymous with upload, as the user that starts it (root of the sandbox).
cat > "$work/vsftpd.conf" <<EOF
listen=YES
listen_ipv6=NO
listen_port=2122
background=NO
run_as_launching_user=YES
anonymous_enable=YES
no_anon_password=YES
anon_root=$work/vs
anon_world_readable_only=NO
write_enable=YES
anon_upload_enable=YES
anon_other_write_enable=YES
local_enable=NO
pasv_enable=YES
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
xferlog_enable=NO
EOF
vsftpd "$work/vsftpd.conf" > "$work/vsftpd.log" 2>&1 &
vs_pid=$!

QT_LOGGING_RULES="kestrelink.bench.info=true" "$serve" 2121 "$work/ours" bench benchpass > "$work/ours.log" 2>&1 &
ours_pid=$!
for _ in $(seq 1 100); do
  grep -q "listening on port" "$work/ours.log" && break
  sleep 0.1
done
grep -q "listening on port" "$work/ours.log" || { echo "our server did not start:"; cat "$work/ours.log"; exit 1; }
sleep 1
idle_kb=$(status_kb "$ours_pid" VmRSS)
echo 5 > "/proc/$ours_pid/clear_refs" # restart the peak count from here
log_lines=$(wc -l < "$work/ours.log")

# A process's CPU time with that of its children that have ended (vsftpd serves each session in a
# child process of its own).
server_ticks() { awk '{print $14 + $15 + $16 + $17}' "/proc/$1/stat"; }

# Times one curl transfer; prints MB/s and the server's CPU seconds per GiB.
transfer() { # server direction
  local url pid
  if [ "$1" = ours ]; then
    url=ftp://bench:benchpass@127.0.0.1:2121
    pid=$ours_pid
  else
    url=ftp://anonymous:@127.0.0.1:2122
    pid=$vs_pid
  fi
  local t0 t1 c0 c1
  c0=$(server_ticks "$pid")
  t0=$(now)
  local got
  if [ "$2" = retr ]; then
    got=$work/down.bin
    curl -sS --max-time 600 "$url/file.bin" -o "$got"
  else
    got=$work/$1/up.bin
    curl -sS --max-time 600 -T "$src" "$url/up.bin"
  fi
  t1=$(now)
  sleep 0.3 # for vsftpd to reap the session's process
  c1=$(server_ticks "$pid")
  cmp -s "$src" "$got" || { echo "$1 $2: the file that arrived differs" >&2; exit 1; }
  rm -f "$work/down.bin" "$work/$1/up.bin"
  echo "$(echo "$bytes / 1000000 / ($t1 - $t0)" | bc -l) $(echo "($c1 - $c0) / $tick / ($bytes / 1073741824)" | bc -l)"
}

declare -A rates cpus
printf '%-8s %-6s %-10s %8s %10s\n' "${mib} MiB" run server "MB/s" "CPU s/GiB"
for run in $(seq 1 "$runs"); do
  for direction in retr stor; do
    for server in ours vsftpd; do
      dir=$server; [ "$server" = vsftpd ] && dir=vs
      read -r rate cpu < <(transfer "$dir" "$direction") || true
      [ -n "${rate:-}" ] || { echo "$server $direction failed"; exit 1; }
      rates[$server.$direction]+="$rate "
      cpus[$server.$direction]+="$cpu "
      printf '%-8s %-6s %-10s %8.0f %10.2f\n' "$direction" "$run" "$server" "$rate" "$cpu"
    done
  done
done
peak_kb=$(status_kb "$ours_pid" VmHWM)
sleep 1.1 # the probe reports once a second
stall=$(tail -n +"$((log_lines + 1))" "$work/ours.log" | sed -n 's/.*worst lateness \([0-9]*\) ms.*/\1/p' | sort -n | tail -1)

values() { echo "$1" | tr ' ' '\n' | grep .; }
echo
printf '%-6s %-8s %12s %10s %12s %12s   %s\n' "" server "median MB/s" range "CPU s/GiB" "ours/vsftpd" goal
declare -A goals=([retr]="rate >= vsftpd, <= 0.25 CPU s/GiB" [stor]="CPU s/GiB <= vsftpd's")
for direction in retr stor; do
  for server in ours vsftpd; do
    rate=$(values "${rates[$server.$direction]}" | median)
    ratio=""
    goal=""
    if [ "$server" = ours ]; then
      ratio=$(printf '%.2f' "$(echo "$rate / $(values "${rates[vsftpd.$direction]}" | median)" | bc -l)")
      goal=${goals[$direction]}
    fi
    printf '%-6s %-8s %12.0f %10s %12.2f %12s   %s\n' "$direction" "$server" "$rate" \
      "$(values "${rates[$server.$direction]}" | range)" "$(values "${cpus[$server.$direction]}" | median)" "$ratio" \
      "$goal"
  done
done
printf 'ours: peak RSS growth %.1f MiB over idle, worst event-loop stall %s ms\n' \
  "$(echo "($peak_kb - $idle_kb) / 1024" | bc -l)" "${stall:-?}"
