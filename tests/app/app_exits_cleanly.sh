#!/bin/sh
# Starts the real application under a fresh HOME with no display, waits for it to write its identity,
# asks it to close (SIGTERM, as a session logout does) and expects a clean exit.
set -eu
app=$1
home=$(mktemp -d "${TMPDIR:-/tmp}/kestrelink-home.XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=offscreen
identity="$XDG_DATA_HOME/Kestrelink/device_identity.json"
"$app" &
pid=$!
tries=0
until [ -s "$identity" ]; do
  tries=$((tries + 1))
  if [ $tries -gt 100 ] || ! kill -0 $pid 2>/dev/null; then
    echo "no identity file after 10 s"; kill $pid 2>/dev/null || true; exit 1
  fi
  sleep 0.1
done
grep -Eq '"deviceId": "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"' "$identity"
grep -q '"platform": "windows"' "$identity"
kill -TERM $pid
status=0
wait $pid || status=$?
echo "application exited with $status"
exit $status
