#!/usr/bin/env bash
# Crash-and-soak run of the real application: a seeded random sequence of receives and sends of random
# sizes, with pauses, resumes, cancels, the phone's connection cut mid-upload, the phone restarted, the
# save folder's disk filled and emptied, FTP sessions opened and abandoned, and the app killed with
# SIGKILL at random moments and started again. After every step it checks what a user would (see
# bench/soak/soak_run.h); it prints a step log and a summary with figures, and exits 1 when anything was
# lost or the app's memory, descriptors or threads did not come back to their level.
#   bench/soak.sh [--seed N] [--steps N] [--max-mib M] [BUILD_DIR]
#                 (default: seed 1, 500 steps, files up to 256 MiB, build/release)
# The app runs in host 1 and the phone (phone_peer) in host 2 of the project's simulated LAN
# (tests/support/sandbox lan 2); the save folder is a tmpfs of its own, mounted in the sandbox.
set -euo pipefail
seed=1
steps=500
max=256
build=build/release
args=("$@")
while [ $# -gt 0 ]; do
  case "$1" in
    --seed) seed=$2; shift ;;
    --steps) steps=$2; shift ;;
    --max-mib) max=$2; shift ;;
    *) build=$1 ;;
  esac
  shift
done
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${KESTRELINK_BENCH_INNER:-}" ]; then
  # The run's folder is made out here, so that it goes once the sandbox (and its mounts) has gone.
  work=$(mktemp -d "${TMPDIR:-/tmp}/kestrelink-soak.XXXXXX")
  status=0
  "$here/../tests/support/sandbox" lan 2 env KESTRELINK_BENCH_INNER=1 KESTRELINK_SOAK_WORK="$work" \
    bash "$0" "${args[@]}" || status=$?
  rm -rf "$work"
  exit $status
fi
build=$(cd "$build" && pwd)
for part in bin/kestrelink bin/phone_peer bin/bench_soak plugins/generic/libkestrelinksoakhand.so; do
  [ -e "$build/$part" ] || { echo "build $build first (kestrelink phone_peer bench_soak kestrelinksoakhand)"; exit 1; }
done
work=$KESTRELINK_SOAK_WORK
# The sandbox is root of its own user and mount namespaces: file systems of our own, gone with it.
# The save folder's is small enough to be filled; the other holds the phone's and the desktop's files.
save_mib=$(awk -v m="$max" 'BEGIN { printf "%d", m * 3 + 64 }')
work_mib=$(awk -v m="$max" 'BEGIN { printf "%d", m * 8 + 256 }')
mount -t tmpfs -o size="${work_mib}M" kestrelink-soak "$work"
mkdir -p "$work/home/Documents/Kestrelink"
mount -t tmpfs -o size="${save_mib}M" kestrelink-soak-save "$work/home/Documents/Kestrelink"
status=0
nice -n 5 "$build/bin/bench_soak" --work "$work" --build "$build" --sandbox "$KESTRELINK_SANDBOX" \
  --seed "$seed" --steps "$steps" --max-mib "$max" --save-fs-mib "$save_mib" || status=$?
if [ "$status" != 0 ]; then
  # The app's log outlives the run's folder.
  kept=${TMPDIR:-/tmp}/kestrelink-soak-seed-$seed-app.log
  cp "$work/app.log" "$kept" 2> /dev/null || true
  echo "--- the app's last lines (all of them: $kept)"
  tail -40 "$work/app.log" || true
fi
exit $status
