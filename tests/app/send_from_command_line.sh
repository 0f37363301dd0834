#!/bin/sh
# Files named on the command line reach the send queue of the real application.
#   send_from_command_line.sh running APP    the app runs; a second start names three files, one of
#                                            them missing: it reports the missing one and exits 0
#                                            within a second, the running app's queue holds the two
#                                            others, and it is still the only one listening
#   send_from_command_line.sh starting APP   no app runs; a start that names two files comes up with
#                                            them queued
set -eu
mode=$1; shift
home=$(mktemp -d "${TMPDIR:-/tmp}/kestrelink-home.XXXXXX")
first=""
cleanup() {
  if [ -n "$first" ]; then
    kill "$first" 2>/dev/null || true
    wait "$first" 2>/dev/null || true
  fi
  rm -rf "$home"
}
trap cleanup EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=offscreen
export QT_LOGGING_RULES="kestrelink.app.info=true"
mkdir -p "$home/files"
printf 'one' > "$home/files/one.txt"
printf 'two' > "$home/files/two words.txt"
identity="$XDG_DATA_HOME/Kestrelink/device_identity.json"
# 5656 in hex, as /proc/net/tcp lists local ports; state 0A is LISTEN.
listeners() { awk 'NR > 1 && $4 == "0A" && $2 ~ /:1618$/' /proc/net/tcp /proc/net/tcp6 | wc -l; }
# Waits (at most 15 s) for a line in the first start's log.
await_line() {
  tries=0
  until grep -q "$1" "$home/first.log"; do
    tries=$((tries + 1))
    if [ $tries -gt 150 ] || ! kill -0 "$first" 2>/dev/null; then
      echo "no '$1' from the app within 15 s"; cat "$home/first.log"; exit 1
    fi
    sleep 0.1
  done
}

case "$mode" in
running)
  "$@" > "$home/first.log" 2>&1 &
  first=$!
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
  # From another folder, with relative names: the paths are the second start's to resolve.
  (cd "$home/files" && timeout 5 "$@" one.txt "two words.txt" missing.txt) > "$home/second.log" 2>&1 || status=$?
  took_ms=$(( ($(date +%s%N) - started) / 1000000 ))
  echo "second start exited with $status after $took_ms ms"
  cat "$home/second.log"
  [ "$status" -eq 0 ] || exit 1
  [ "$took_ms" -le 1000 ] || { echo "the second start took longer than a second"; exit 1; }
  grep -q "missing.txt: no such file" "$home/second.log" || { echo "the missing file was not reported"; exit 1; }
  await_line "3 files named on a command line; the send queue holds 2"
  kill -0 "$first" || { echo "the first start is gone"; exit 1; }
  [ "$(listeners)" -eq 1 ] || { echo "expected one listener on 5656, found $(listeners)"; exit 1; }
  echo "the running app queued the two files that exist"
  ;;
starting)
  (cd "$home/files" && exec "$@" --send one.txt "$home/files/two words.txt") > "$home/first.log" 2>&1 &
  first=$!
  await_line "2 files named on a command line; the send queue holds 2"
  echo "the app started with the two files queued"
  ;;
*)
  echo "usage: $0 running|starting APP" >&2; exit 2 ;;
esac
