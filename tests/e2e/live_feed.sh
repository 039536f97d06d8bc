#!/usr/bin/env bash
# The program against the simulator in a real terminal (tmux): it connects
# and shows data, shows Disconnected with the data kept when the simulator
# stops, and connects again when the simulator returns on the same port.
#
# usage: live_feed.sh PROGRAM SIMULATOR
set -euo pipefail

PROGRAM=$(realpath "$1")
SIMULATOR=$(realpath "$2")
export LC_ALL=C.UTF-8
WAIT_SECONDS=${E2E_WAIT_SECONDS:-30}
# One reconnect pause of 5 s, plus room for a busy machine.
RECONNECT_SECONDS=12

SOCKET="scanner-e2e-live-$$-$RANDOM"
WORK=$(mktemp -d)
SIM_PID=
tmux_() { tmux -L "$SOCKET" -f /dev/null "$@"; }
stop_sim() {
  if [ -n "$SIM_PID" ]; then
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
    SIM_PID=
  fi
}
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  stop_sim
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- screen:" >&2
  tmux_ capture-pane -p -t live >&2 2>/dev/null || true
  exit 1
}

# until_true SECONDS DESCRIPTION COMMAND...
until_true() {
  local deadline=$((SECONDS + $1)) what=$2
  shift 2
  until "$@"; do
    ((SECONDS < deadline)) || fail "timed out after $what"
    sleep 0.1
  done
}

screen() { tmux_ capture-pane -p -t live; }
shows() { screen | grep -qE -- "$1"; }
listening() { grep -q '^listening on ' "$WORK/sim.out"; }

# start_sim PORT: the simulator on loopback, small and lively.
start_sim() {
  : >"$WORK/sim.out"
  "$SIMULATOR" --listen 127.0.0.1 --port "$1" --symbols 300 --updates-per-second 10 \
    --rows-per-update 20 >"$WORK/sim.out" &
  SIM_PID=$!
  until_true "$WAIT_SECONDS" "the simulator to listen" listening
}

start_sim 0
PORT=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$WORK/sim.out")
[ -n "$PORT" ] || fail "no port in: $(cat "$WORK/sim.out")"

tmux_ new-session -d -s live -x 120 -y 30 \
  "$PROGRAM --url ws://127.0.0.1:$PORT/api/ws/scanner; sleep 600"
until_true "$WAIT_SECONDS" "Connected with data" shows 'Connected .*300 symbols'

stop_sim
until_true "$WAIT_SECONDS" "Disconnected" shows 'Disconnected'
shows '300 symbols' || fail "the data went with the connection"

start_sim "$PORT"
until_true "$RECONNECT_SECONDS" "reconnecting within the pause" shows 'Connected .*300 symbols'

tmux_ send-keys -t live q
echo "PASS"
