#!/usr/bin/env bash
# Time to the first frame and idle memory of the application beside a bare Qt Quick window (one view,
# one rectangle: bench/bare_quick_window.cpp), in the same run, interleaved. Both run offscreen under a
# fresh home; the time is from exec until the first "Frame rendered" line of the
# qt.scenegraph.time.renderloop logging category. The application shows its window first and builds
# its content right after; "content" is the time until the frame with that content is out (its
# "window content on screen" line of kestrelink.bench; for the bare window, its first frame). The idle
# RSS is read 3 s after that frame. Beside each time, the process's CPU time at that frame, which a
# loaded machine disturbs less than the clock. Prints every run, then the medians with their ranges and
# the app / bare ratios.
#   bench/startup.sh [--runs N] [BUILD_DIR]     (default: 7 runs, build/release)
# Runs itself inside the project's loopback-only network sandbox (tests/support/sandbox isolated): the
# application scans its network as soon as its window opens.
set -euo pipefail
runs=7
build=build/release
args=("$@")
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift ;;
    *) build=$1 ;;
  esac
  shift
done
if [ -z "${KESTRELINK_BENCH_INNER:-}" ]; then
  exec "$(dirname "$0")/../tests/support/sandbox" isolated env KESTRELINK_BENCH_INNER=1 bash "$0" "${args[@]}"
fi
app=$build/bin/kestrelink
bare=$build/bin/bench_bare_quick_window
for program in "$app" "$bare"; do
  [ -x "$program" ] || { echo "startup: $program is missing; build $build first" >&2; exit 1; }
done
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$runs" "$app" "$bare" <<'PY'
import os, re, statistics, subprocess, sys, tempfile, time

runs, app, bare = int(sys.argv[1]), sys.argv[2], sys.argv[3]

def one(program):
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/.local/share",
                   XDG_CONFIG_HOME=home + "/.config", XDG_CACHE_HOME=home + "/.cache",
                   QT_QPA_PLATFORM="offscreen",
                   QT_LOGGING_RULES="qt.scenegraph.time.renderloop=true;kestrelink.bench.info=true")
        start = time.monotonic()
        process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, text=True)
        first = content = cpu = None
        deadline = start + 20
        try:
            for line in process.stderr:
                now = (time.monotonic() - start) * 1000
                if first is None and "Frame rendered" in line:
                    first = now
                    if program == bare:
                        content = now
                # Both tell the process's CPU time at that frame (a loaded machine moves it less
                # than the clock).
                if "window content on screen" in line or "first frame on screen" in line:
                    if program != bare:
                        content = now
                    match = re.search(r"CPU ([0-9.]+) ms", line)
                    cpu = float(match.group(1)) if match else float("nan")
                if first is not None and content is not None and cpu is not None:
                    break
                if time.monotonic() > deadline:
                    break
            if first is None or content is None:
                raise SystemExit(f"startup: no frame, or no frame with the window's content, from {program}")
            time.sleep(3)
            rss = 0
            with open(f"/proc/{process.pid}/status") as status:
                for field in status:
                    if field.startswith("VmRSS:"):
                        rss = int(field.split()[1]) / 1024
        finally:
            process.kill()
            process.wait()
        return first, content, rss, cpu

results = {"bare": [], "app": []}
for run in range(runs):
    order = [("bare", bare), ("app", app)] if run % 2 == 0 else [("app", app), ("bare", bare)]
    for name, program in order:
        ms, content, rss, cpu = one(program)
        results[name].append((ms, content, rss, cpu))
        print(f"run {run + 1} {name:4}: first frame {ms:6.1f} ms, content {content:6.1f} ms (CPU {cpu:6.1f} ms),"
              f" idle RSS {rss:5.1f} MiB", flush=True)

def summary(values):
    return f"{statistics.median(values):6.1f} ({min(values):.1f}-{max(values):.1f})"

print()
print("             first frame ms (range)     content ms (range)         idle RSS MiB (range)   CPU ms to content (range)")
for name in ("bare", "app"):
    print(f"{name:4}         {summary([r[0] for r in results[name]]):24} {summary([r[1] for r in results[name]]):26}"
          f" {summary([r[2] for r in results[name]]):22} {summary([r[3] for r in results[name]])}")
def ratio(column):
    return statistics.median(r[column] for r in results["app"]) / statistics.median(r[column] for r in results["bare"])
extra = statistics.median(r[2] for r in results["app"]) - statistics.median(r[2] for r in results["bare"])
print(f"app / bare first frame: {ratio(0):.2f} x")
print(f"app / bare content:     {ratio(1):.2f} x (goal <= 1.5: the first frame with the shell and the Home screen)")
print(f"app / bare CPU:         {ratio(3):.2f} x (process CPU time until that frame)")
print(f"app - bare idle RSS:    {extra:+.1f} MiB (goal <= +40)")
PY
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
