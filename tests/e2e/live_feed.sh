#!/usr/bin/env bash
# The program against the simulator in a real terminal (tmux): it connects
# and shows data, shows Disconnected with the data kept when the simulator
# stops, and connects again when the simulator returns on the same port.
#
# usage: live_feed.sh PROGRAM SIMULATOR
set -euo pipefail

PROGRAM=$(realpath "$1")
SIMULATOR=$(realpath "$2")
E2E_NAME=live
source "$(dirname "$0")/lib.sh"
# One reconnect pause of 5 s, plus room for a busy machine.
RECONNECT_SECONDS=12

# The simulator on PORT, small and lively.
start_small_sim() {
  start_sim --port "$1" --symbols 300 --updates-per-second 10 --rows-per-update 20
}

start_small_sim 0
PORT=$(sim_port tcp)

start_tmux "$PROGRAM --url ws://127.0.0.1:$PORT/api/ws/scanner; sleep 600"
until_true "$WAIT_SECONDS" "Connected with data" shows 'Connected .*300 symbols'

stop_sim
until_true "$WAIT_SECONDS" "Disconnected" shows 'Disconnected'
shows '300 symbols' || fail "the data went with the connection"

start_small_sim "$PORT"
until_true "$RECONNECT_SECONDS" "reconnecting within the pause" shows 'Connected .*300 symbols'

tmux_ send-keys -t e2e q
echo "PASS"
