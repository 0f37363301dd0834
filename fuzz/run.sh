#!/usr/bin/env bash
# Builds the fuzz harnesses (the fuzz preset: clang 14, libFuzzer, address and undefined-behaviour
# sanitizers) and runs each for SECONDS (default 60) on a copy of its seed corpus, inside the
# loopback-only sandbox. Fails on the first finding; the input that found it is left in
# build/fuzz/findings/<harness>/.
#   fuzz/run.sh [SECONDS] [HARNESS...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
scripts/setup fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --parallel "$(nproc)"
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for corpus in fuzz/corpus/*/; do harnesses+=("$(basename "$corpus")"); done
fi
for name in "${harnesses[@]}"; do
  work=build/fuzz/work/$name
  findings=build/fuzz/findings/$name
  mkdir -p "$work" "$findings"
  cp -n fuzz/corpus/"$name"/* "$work"/ 2>/dev/null || true
  echo "== $name: $seconds s"
  tests/support/sandbox isolated build/fuzz/fuzz/"${name}_fuzz" -max_total_time="$seconds" \
    -max_len=32768 -rss_limit_mb=1024 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" 2>&1 | grep -E "^#[0-9]+[[:space:]]+(DONE|INITED)|^stat::|ERROR|invariant|SUMMARY|Test unit written" || true
  if compgen -G "$findings/*" >/dev/null; then
    echo "fuzz: $name found a fault; the input is in $findings/" >&2
    exit 1
  fi
done
echo "fuzz: no findings"
