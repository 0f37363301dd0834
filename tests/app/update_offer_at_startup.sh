#!/bin/sh
# The real application offers a published update once after start-up, and stays silent when the
# feed cannot be reached. Runs inside the loopback sandbox (its own mount namespace): the feed is
# served over HTTPS by update_server.py with a certificate from an authority made for this run, which
# the sandbox's /etc/ssl/certs alone trusts.
#   update_offer_at_startup.sh APP UPDATE_SERVER_SCRIPT
set -eu
app=$1
server=$2
# Only in a network namespace whose one interface is loopback.
if ip -o link show | grep -qv ': lo:'; then
  echo "run me inside tests/support/sandbox isolated"; exit 1
fi
# The certificate folder is replaced in a mount namespace of this script's own.
if [ -z "${KESTRELINK_PRIVATE_MOUNTS:-}" ]; then
  exec env KESTRELINK_PRIVATE_MOUNTS=1 unshare --mount --propagation private sh "$0" "$@"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrelink-update.XXXXXX")
server_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A certificate authority for this run, and a certificate for 127.0.0.1 signed by it.
cd "$work"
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

# The feed: build 99999 of 9.9.9, with a Linux installer.
printf 'installer' > www/kestrelink_9.9.9_amd64.deb
sum=$(sha256sum www/kestrelink_9.9.9_amd64.deb | cut -d' ' -f1)
mkfifo server.in
python3 "$server" host.pem host.key www < server.in > server.out &
server_pid=$!
exec 3> server.in
tries=0
until grep -q '^ports ' server.out; do
  tries=$((tries + 1)); [ $tries -le 200 ] || { echo "update_server.py did not start"; exit 1; }
  sleep 0.1
done
port=$(awk '/^ports /{print $2; exit}' server.out)
cat > www/kestrelink.json <<JSON
{"version": "9.9.9", "versionCode": 99999, "notes": "Test build",
 "linux": {"url": "https://127.0.0.1:$port/kestrelink_9.9.9_amd64.deb", "sha256": "$sum", "sizeBytes": 9}}
JSON

# Runs the app with this feed until `until` shows in its log (at most 30 s), then 2 s more.
run_app() {
  feed=$1 until=$2 log=$3
  home="$work/home-$log"
  mkdir -p "$home"
  HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    XDG_CACHE_HOME="$home/.cache" QT_QPA_PLATFORM=offscreen KESTRELINK_UPDATE_FEED="$feed" \
    QT_LOGGING_RULES="kestrelink.*.debug=false;kestrelink.app.info=true" "$app" > "$log" 2>&1 &
  app_pid=$!
  tries=0
  until grep -q "$until" "$log"; do
    tries=$((tries + 1))
    if [ $tries -gt 300 ] || ! kill -0 $app_pid 2>/dev/null; then
      echo "no \"$until\" from the app within 30 s:"; cat "$log"; exit 1
    fi
    sleep 0.1
  done
  sleep 2
  kill -TERM $app_pid
  wait $app_pid || true
  app_pid=""
}

run_app "https://127.0.0.1:$port/kestrelink.json" "update dialog shown" offered.log
shown=$(grep -c "update dialog shown after start-up" offered.log || true)
[ "$shown" = 1 ] || { echo "the update dialog was offered $shown times:"; cat offered.log; exit 1; }
grep -q "request https /kestrelink.json Kestrelink-Desktop" server.out || grep -q "/kestrelink.json" server.out \
  || { echo "the feed was not asked for"; exit 1; }

# Nothing listens on this port: the check fails, and the app shows nothing.
closed=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
run_app "https://127.0.0.1:$closed/kestrelink.json" "start-up update check ended" unreachable.log
if grep -q "update dialog shown" unreachable.log; then
  echo "an unreachable feed showed the update dialog:"; cat unreachable.log; exit 1
fi
grep -q "start-up update check ended: idle" unreachable.log \
  || { echo "the failed check did not stay silent:"; cat unreachable.log; exit 1; }
echo "update offered once; unreachable feed silent"
