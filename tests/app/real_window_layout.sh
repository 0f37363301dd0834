#!/usr/bin/env bash
# The real binary in a real X window, as a new user first sees it: Xvfb at 1400x900, a fresh home,
# nobody paired. The layout probe (a Qt generic plugin loaded into the unchanged binary) lets it settle,
# then checks the first screen and every screen of the sidebar in turn for texts and controls that
# overlap or lie outside the window. Exit 0 when every screen looks right.
#   real_window_layout.sh APP PLUGIN_DIR     (inside the sandbox, on a private session bus)
set -euo pipefail
app=$1
plugins=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrelink-layout.XXXXXX")
xvfb=""
cleanup() { [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

command -v Xvfb > /dev/null || { echo "Xvfb is not installed (scripts/setup installs it)"; exit 1; }
# Xvfb picks a free display and tells its number.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
xvfb=$!
read -r -t 20 display < "$work/display" || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }

# Under the sanitizers the X and GL libraries, loaded and unloaded at run time, leave a few unnamed
# allocations at exit; leaks of the application itself are checked by app_exits_cleanly.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

home=$work/home
mkdir -p "$home"
status=0
HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config \
  DISPLAY=:$display QT_QPA_PLATFORM=xcb \
  QT_PLUGIN_PATH=$plugins QT_QPA_GENERIC_PLUGINS=kestrelinklayoutprobe \
  KESTRELINK_LAYOUT_REPORT=$work/report.txt \
  timeout 60 "$app" > "$work/app.log" 2>&1 || status=$?
if [ -s "$work/report.txt" ]; then
  cat "$work/report.txt"
fi
if [ ! -s "$work/report.txt" ] || [ "$status" -ne 0 ]; then
  echo "the application said:"
  tail -n 60 "$work/app.log"
fi
echo "application exited with $status"
exit $status
