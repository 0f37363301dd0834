# Sourced by the receive benchmarks: starts the application ($app) under a fresh home in $1, logging
# to $2, offscreen, with a phone already paired and every transfer accepted without asking, and
# waits until it serves. Sets app_pid and save (where received files land). Extra environment
# (VAR=value ...) follows.
start_paired_app() {
  local home=$1 log=$2
  shift 2
  local support=$home/.local/share/Kestrelink
  save=$home/Documents/Kestrelink
  mkdir -p "$support" "$save"
  printf '{"preferredPort":5656,"requireConfirmation":false,"discoveryVisible":false}' \
    > "$support/connection_settings.json"
  printf '{"deviceId":"phone-peer-0001","name":"Phone Peer","platform":"android","ipAddress":"127.0.0.1","port":5656}' \
    > "$support/connected_phone.json"
  env HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    QT_QPA_PLATFORM=offscreen "$@" "$app" > "$log" 2>&1 &
  app_pid=$!
  for _ in $(seq 1 100); do
    curl -s -o /dev/null http://127.0.0.1:5656/api/v1/discover && break
    sleep 0.1
  done
  sleep 1
}
