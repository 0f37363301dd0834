#!/bin/sh
# Starts the real application twice on one private session bus: the second start asks the first to
# raise its window and exits 0 within a second; the first hears it and is still the only one
# listening on the API port.
#   second_start_raises_first.sh APP [ARG...]    the command that starts the app (a menu entry's Exec)
set -eu
home=$(mktemp -d "${TMPDIR:-/tmp}/kestrelink-home.XXXXXX")
first=""
cleanup() {
  # The app writes its state as it ends: its home goes once it has.
  if [ -n "$first" ]; then
    kill "$first" 2>/dev/null || true
    wait "$first" 2>/dev/null || true
  fi
  rm -rf "$home"
}
trap cleanup EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=offscreen
export QT_LOGGING_RULES="kestrelink.app.info=true"
identity="$XDG_DATA_HOME/Kestrelink/device_identity.json"
"$@" > "$home/first.log" 2>&1 &
first=$!
# 5656 in hex, as /proc/net/tcp lists local ports; state 0A is LISTEN.
listeners() { awk 'NR > 1 && $4 == "0A" && $2 ~ /:1618$/' /proc/net/tcp /proc/net/tcp6 | wc -l; }
tries=0
until [ -s "$identity" ] && [ "$(listeners)" -ge 1 ]; do
  tries=$((tries + 1))
  if [ $tries -gt 150 ] || ! kill -0 "$first" 2>/dev/null; then
    echo "the first start did not come up within 15 s"; cat "$home/first.log"; exit 1
  fi
  sleep 0.1
done

started=$(date +%s%N)
status=0
timeout 5 "$@" > "$home/second.log" 2>&1 || status=$?
took_ms=$(( ($(date +%s%N) - started) / 1000000 ))
echo "second start exited with $status after $took_ms ms"
[ "$status" -eq 0 ] || { cat "$home/second.log"; exit 1; }
[ "$took_ms" -le 1000 ] || { echo "the second start took longer than a second"; exit 1; }

tries=0
until grep -q "asked to raise the window" "$home/first.log"; do
  tries=$((tries + 1))
  [ $tries -le 50 ] || { echo "the first start was not asked to raise its window"; cat "$home/first.log"; exit 1; }
  sleep 0.1
done
kill -0 "$first" || { echo "the first start is gone"; exit 1; }
[ "$(listeners)" -eq 1 ] || { echo "expected one listener on 5656, found $(listeners)"; exit 1; }
echo "one app: the first raised its window"
