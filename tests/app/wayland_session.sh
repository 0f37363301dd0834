#!/usr/bin/env bash
# The real binary as a Wayland client, as it runs in a GNOME or KDE session on Debian 12: weston 10
# (its X11 backend on a private Xvfb, which gives the compositor a seat with a keyboard and a pointer,
# as a desktop session has; weston 10's headless backend has none, and Qt 6.4's Wayland text input
# then crashes on the first text field), a fresh home, nobody paired, no X display for the app. It
# checks that
#   1. the window shows Home, and the layout probe (the first screen only) finds nothing wrong;
#   2. the compositor made the window the active one (the seat's keyboard focus), and another client's
#      window then took that from it;
#   3. a second start, given an activation token as a launcher gives one (XDG_ACTIVATION_TOKEN),
#      hands it to the first over the session bus and ends; the first raises its window with it, and
#      the token goes to the compositor when it offers xdg-activation. weston 10 does not, so there
#      the check ends at the token reaching Qt's activation, which leaves it unused;
#   4. SIGTERM ends the app with exit 0, its window's place written.
#   wayland_session.sh APP PLUGIN_DIR   (inside tests/support/sandbox isolated, on a private session
#                                        bus; exit 77 when weston, wayland-info or Xvfb is missing, 1
#                                        under CI)
set -euo pipefail
app=$(readlink -f "$1")
plugins=$(readlink -f "$2")
# Only in a network namespace whose one interface is loopback: the app scans the LAN once Home shows.
if ip -o link show | awk '!/: lo:/ { other = 1 } END { exit !other }'; then
  echo "run me inside tests/support/sandbox isolated"; exit 1
fi
for tool in weston weston-simple-shm wayland-info Xvfb; do
  if ! command -v "$tool" > /dev/null; then
    echo "$tool is not installed (scripts/setup installs it)"
    if [ -n "${CI:-}" ]; then exit 1; fi
    exit 77
  fi
done

# KEEP_LOG=FILE keeps the app's log; a relative name is taken from where the script was started.
keep_log=""
if [ -n "${KEEP_LOG:-}" ]; then keep_log=$(readlink -m "$KEEP_LOG"); fi
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrelink-wayland.XXXXXX")
xvfb="" weston_pid="" app_pid="" other=""
cleanup() {
  for pid in $app_pid $other $weston_pid $xvfb; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in $app_pid $other $weston_pid $xvfb; do
    wait "$pid" 2>/dev/null || true
  done
  if [ -n "$keep_log" ]; then cp "$work/app.log" "$keep_log" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
# The compositor's socket lives here, private to this run.
mkdir -m 0700 run
export XDG_RUNTIME_DIR=$work/run

# Waits for a condition, 0.05 s at a time, at most LIMIT seconds; gives up at once when PID is gone.
#   wait_for LIMIT PID CONDITION...
wait_for() {
  local limit=$1 pid=$2 tries=0
  shift 2
  until "$@"; do
    tries=$((tries + 1))
    if [ $tries -gt $((limit * 20)) ] || ! kill -0 "$pid" 2>/dev/null; then
      return 1
    fi
    sleep 0.05
  done
}
in_log() { grep -q -- "$1" app.log; }
# The probe logs the window's state at first and at each change: active, then not (another window took
# the focus), then active again.
focus_went() {
  awk -v want="$1" '/window active$/ { if (n % 2 == 0) n++ } /window not active$/ { if (n % 2 == 1) n++ }
                    END { exit !(n >= want) }' app.log
}
fail() {
  echo "FAIL: $*"
  echo "the application said:"; tail -n 40 app.log || true
  echo "weston said:"; tail -n 20 weston.log || true
  exit 1
}

mkfifo display
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3> display 2> xvfb.log &
xvfb=$!
read -r -t 20 number < display || { echo "Xvfb did not start"; cat xvfb.log; exit 1; }
DISPLAY=:$number weston --backend=x11-backend.so --use-pixman --width=1400 --height=900 --no-config \
  --socket=kestrelink-0 --log="$work/weston.log" > weston.out 2>&1 &
weston_pid=$!
wait_for 20 "$weston_pid" test -S "$XDG_RUNTIME_DIR/kestrelink-0" \
  || { echo "weston did not start"; cat weston.out weston.log; exit 1; }
# What the compositor offers: a seat, and xdg-activation or not.
WAYLAND_DISPLAY=kestrelink-0 timeout 10 wayland-info > globals.txt 2>&1 || { cat globals.txt; exit 1; }
grep -q "'wl_seat'" globals.txt || { echo "weston offers no seat"; cat globals.txt; exit 1; }

# The app: Wayland only (no X display to fall back to), the probe in its first-screen mode, and the
# lines this script reads.
home=$work/home
mkdir -p "$home"
export HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache
export WAYLAND_DISPLAY=kestrelink-0 QT_QPA_PLATFORM=wayland
unset DISPLAY XDG_ACTIVATION_TOKEN
export QT_LOGGING_RULES="kestrelink.app.info=true;kestrelink.layoutprobe.info=true"
# Under the sanitizers the Wayland and GL libraries, loaded and unloaded at run time, leave a few
# unnamed allocations at exit; leaks of the application itself are checked by app_exits_cleanly.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
started=$(date +%s%N)
QT_PLUGIN_PATH=$plugins QT_QPA_GENERIC_PLUGINS=kestrelinklayoutprobe KESTRELINK_LAYOUT_STEPS=first \
  KESTRELINK_LAYOUT_SETTLE_MS=500 KESTRELINK_LAYOUT_REPORT=$work/report.txt \
  timeout 60 "$app" > app.log 2>&1 &
app_pid=$!

# 1. Home, checked by the probe.
wait_for 40 "$app_pid" test -s report.txt || fail "the probe wrote no report"
cat report.txt
grep -q '^start ([0-9]*x[0-9]*): ok$' report.txt || fail "the first screen is not Home, or its layout is wrong"
grep -q '^1 checks, 0 faults' report.txt || fail "the probe found faults"

# 2. The compositor gives the new window the seat's focus; another client's window takes it.
wait_for 10 "$app_pid" focus_went 1 || fail "the window never became active"
weston-simple-shm > other.log 2>&1 &
other=$!
wait_for 10 "$app_pid" focus_went 2 || fail "another window did not take the focus"

# 3. A second start with a launcher's token.
token="kestrelink-test-$$-$RANDOM"
second_started=$(date +%s%N)
status=0
XDG_ACTIVATION_TOKEN=$token timeout 20 "$app" > second.log 2>&1 || status=$?
echo "second start exited with $status after $(( ($(date +%s%N) - second_started) / 1000000 )) ms"
[ "$status" -eq 0 ] || { cat second.log; fail "the second start did not hand over"; }
wait_for 5 "$app_pid" in_log "asked to raise the window with an activation token" \
  || fail "the first start was not asked to raise its window with the token"
# Qt hands the token to a compositor that offers xdg-activation, and to no other. The token is made up
# here (a launcher gets a real one from the compositor), so a compositor would rightly not act on it:
# whether the window then became active is not checked.
if grep -q "'xdg_activation_v1'" globals.txt; then
  wait_for 5 "$app_pid" in_log "the activation token went to the compositor" \
    || fail "the compositor offers xdg-activation, but the token did not go to it"
  echo "raised: the token went to the compositor"
else
  wait_for 5 "$app_pid" in_log "the activation token was not taken" \
    || fail "the first start did not say what became of the token"
  echo "raised: the token reached the window's activation; this compositor offers no xdg-activation"
fi
kill -0 "$app_pid" 2>/dev/null || fail "the first start is gone"
kill "$other"; wait "$other" 2>/dev/null || true; other=""

# 4. A clean end.
kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=""
echo "application exited with $status after $(( ($(date +%s%N) - started) / 1000000 )) ms in all"
[ "$status" -eq 0 ] || fail "SIGTERM did not end the app cleanly"
grep -q '^maximized=false$' "$XDG_CONFIG_HOME/Kestrelink/Kestrelink.conf" 2> /dev/null \
  || fail "the window's place was not written"
grep -q '"deviceId"' "$XDG_DATA_HOME/Kestrelink/device_identity.json" || fail "no identity written"
echo "the app ran as a Wayland client: Home, its layout, its raise and its end"
