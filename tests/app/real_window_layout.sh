#!/usr/bin/env bash
# The real binary in a real X window, used as a user uses it: Xvfb at 1400x900, a fresh home, nobody
# paired. The layout probe (a Qt generic plugin loaded into the unchanged binary) lets it settle and
# checks the first screen and every screen of the sidebar; then it opens every dialog and popup with
# the mouse or the keyboard, checks it and closes it again, first in the window as it starts
# (1180x760) and then narrowed to 600x900. What the other side does, this script does when the probe
# asks for it in the handshake file: the update feed and its installer, served over HTTPS by
# update_server.py with a certificate authority made for this run (which the sandbox's /etc/ssl/certs
# alone trusts), and the phone (phone_peer), which asks to pair and offers a file. Exit 0 when every
# step was reached and every check found nothing.
#   real_window_layout.sh APP PLUGIN_DIR PHONE_PEER UPDATE_SERVER   (inside the sandbox, on a private
#                                                                    session bus)
set -euo pipefail
app=$(readlink -f "$1")
plugins=$(readlink -f "$2")
phone=$(readlink -f "$3")
server=$(readlink -f "$4")
# Only in a network namespace whose one interface is loopback: the phone and the feed live there.
if ip -o link show | grep -qv ': lo:'; then
  echo "run me inside tests/support/sandbox isolated"; exit 1
fi
# The certificate folder is replaced in a mount namespace of this script's own.
if [ -z "${KESTRELINK_PRIVATE_MOUNTS:-}" ]; then
  exec env KESTRELINK_PRIVATE_MOUNTS=1 unshare --mount --propagation private bash "$0" "$@"
fi
command -v Xvfb > /dev/null || { echo "Xvfb is not installed (scripts/setup installs it)"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrelink-layout.XXXXXX")
xvfb=""
server_pid=""
app_pid=""
phones=()
cleanup() {
  for pid in $app_pid "${phones[@]}" $server_pid $xvfb; do
    kill "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

# Xvfb picks a free display and tells its number.
mkfifo display
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3> display 2> xvfb.log &
xvfb=$!
read -r -t 20 display < display || { echo "Xvfb did not start"; cat xvfb.log; exit 1; }

# A certificate authority for this run, and a certificate for 127.0.0.1 signed by it.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem \
  -days 2 -subj "/CN=Kestrelink test CA" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout host.key -out host.csr \
  -subj "/CN=127.0.0.1" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' > host.ext
openssl x509 -req -in host.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out host.pem -days 2 \
  -extfile host.ext 2>/dev/null
mkdir certs www
cp ca.pem "certs/$(openssl x509 -hash -noout -in ca.pem).0"
cat ca.pem > certs/ca-certificates.crt
mount --bind "$work/certs" /etc/ssl/certs

# The installer the feed will name (1 MiB: sent slowly, its download lasts over a second), and at
# first other bytes of the same length in its place, which fail the digest.
head -c 1048576 /dev/urandom > installer.good
head -c 1048576 /dev/zero > www/kestrelink_9.9.9_amd64.deb
sum=$(sha256sum installer.good | cut -d' ' -f1)
mkfifo server.in
python3 "$server" host.pem host.key www < server.in > server.out &
server_pid=$!
exec 4> server.in
tries=0
until grep -q '^ports ' server.out; do
  tries=$((tries + 1))
  if [ $tries -gt 200 ] || ! kill -0 "$server_pid" 2>/dev/null; then
    echo "update_server.py did not start"; exit 1
  fi
  sleep 0.1
done
port=$(awk '/^ports /{print $2; exit}' server.out)
feed() {
  printf '{"version": "%s", "versionCode": %s, "notes": "Faster pairing and a calmer update dialog.",
 "linux": {"url": "https://127.0.0.1:%s/kestrelink_%s_amd64.deb?slow", "sha256": "%s", "sizeBytes": 1048576}}\n' \
    "$1" "$2" "$port" "$1" "$sum" > www/kestrelink.json.new
  mv www/kestrelink.json.new www/kestrelink.json
}
# At start-up this build is the newest; the probe's "Check now" finds 9.9.9 once the feed lists it.
feed 1.0.0 1

# What the phone offers.
head -c 300000 /dev/urandom > "scan-2024-05-14.pdf"

# The other side, when the probe asks: "wait WORD ROUND" is answered with "done WORD ROUND".
handshake=$work/handshake
: > "$handshake"
answer() {
  local word=$1 round=$2
  case $word in
    update-feed) feed 9.9.9 99999 ;;
    update-installer) cp installer.good www/kestrelink_9.9.9_amd64.deb.new
                      mv www/kestrelink_9.9.9_amd64.deb.new www/kestrelink_9.9.9_amd64.deb ;;
    pair-request) "$phone" request-pair --host 127.0.0.1 --port 5656 --accept-timeout 30 \
                    > "phone-pair-$round.log" 2>&1 &
                  phones+=($!) ;;
    offer-file) "$phone" send "scan-2024-05-14.pdf" --host 127.0.0.1 --port 5656 --accept-timeout 30 \
                  > "phone-send-$round.log" 2>&1 &
                phones+=($!) ;;
    *) echo "the probe asked for something unknown: $word"; return 1 ;;
  esac
  echo "done $word $round" >> "$handshake"
}

# Under the sanitizers the X and GL libraries, loaded and unloaded at run time, leave a few unnamed
# allocations at exit; leaks of the application itself are checked by app_exits_cleanly.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

home=$work/home
mkdir -p "$home"
started=$(date +%s)
HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache \
  DISPLAY=:$display QT_QPA_PLATFORM=xcb \
  QT_PLUGIN_PATH=$plugins QT_QPA_GENERIC_PLUGINS=kestrelinklayoutprobe \
  KESTRELINK_LAYOUT_REPORT=$work/report.txt KESTRELINK_LAYOUT_HANDSHAKE=$handshake \
  KESTRELINK_UPDATE_FEED="https://127.0.0.1:$port/kestrelink.json" \
  timeout 150 "$app" > app.log 2>&1 &
app_pid=$!

# Bounded: the probe ends the app within its own limit (110 s), timeout 150 s at the latest.
answered=0
for _ in $(seq 1 1600); do
  kill -0 "$app_pid" 2>/dev/null || break
  mapfile -t asked < <(grep '^wait ' "$handshake" || true)
  while [ "$answered" -lt "${#asked[@]}" ]; do
    read -r _ word round <<< "${asked[$answered]}"
    answer "$word" "$round"
    answered=$((answered + 1))
  done
  sleep 0.1
done
status=0
wait "$app_pid" || status=$?
app_pid=""

if [ -s report.txt ]; then
  cat report.txt
fi
if [ ! -s report.txt ] || [ "$status" -ne 0 ]; then
  echo "the last steps the probe began:"
  grep '^step ' "$handshake" | tail -n 3 || true
  for log in phone-*.log; do
    [ -e "$log" ] && { echo "$log:"; cat "$log"; }
  done
  echo "the application said:"
  tail -n 60 app.log
fi
echo "application exited with $status after $(( $(date +%s) - started )) s"
exit $status
