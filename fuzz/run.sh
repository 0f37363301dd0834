#!/usr/bin/env bash
# Builds the fuzz harnesses (the fuzz preset: clang 14, libFuzzer, address and undefined-behaviour
# sanitizers) and runs each for SECONDS (default 60) on a copy of its seed corpus, inside the
# loopback-only sandbox, as many side by side as the machine has cores (FUZZ_JOBS sets another
# number). A harness stops at its first finding and leaves the input in
# build/fuzz/findings/<harness>/; the script fails when any harness found something.
#   fuzz/run.sh [SECONDS] [HARNESS...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
jobs=${FUZZ_JOBS:-$(nproc)}
scripts/setup fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --parallel "$(nproc)"
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for corpus in fuzz/corpus/*/; do harnesses+=("$(basename "$corpus")"); done
fi

run_one() {
  local name=$1 work=build/fuzz/work/$1 findings=build/fuzz/findings/$1
  mkdir -p "$work" "$findings"
  cp -n fuzz/corpus/"$name"/* "$work"/ 2>/dev/null || true
  tests/support/sandbox isolated build/fuzz/fuzz/"${name}_fuzz" -max_total_time="$seconds" \
    -max_len=32768 -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" >"build/fuzz/$name.log" 2>&1 || true
}

for name in "${harnesses[@]}"; do
  [ -x build/fuzz/fuzz/"${name}_fuzz" ] || { echo "fuzz: no harness named $name" >&2; exit 2; }
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  echo "== $name: $seconds s"
  run_one "$name" &
done
wait

failed=0
for name in "${harnesses[@]}"; do
  echo "== $name"
  grep -E "^#[0-9]+[[:space:]]+(DONE|INITED)|^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)|ERROR|invariant|SUMMARY|Test unit written" \
    "build/fuzz/$name.log" || true
  if ! grep -qE "^#[0-9]+[[:space:]]+DONE|Test unit written" "build/fuzz/$name.log"; then
    echo "fuzz: $name did not run (log: build/fuzz/$name.log)" >&2
    failed=1
  elif compgen -G "build/fuzz/findings/$name/*" >/dev/null; then
    echo "fuzz: $name found a fault; the input is in build/fuzz/findings/$name/ (log: build/fuzz/$name.log)" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "fuzz: no findings"
exit "$failed"
