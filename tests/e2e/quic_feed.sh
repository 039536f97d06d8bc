#!/usr/bin/env bash
# The test build of the program (it trusts this build tree's test CA) against
# the simulator serving TLS with a certificate from that CA, in a real
# terminal (tmux): over QUIC, then over wss, it connects, shows data, and
# quits on q with exit status 0.
#
# usage: quic_feed.sh PROGRAM SIMULATOR SERVER_CERT SERVER_KEY
set -euo pipefail

PROGRAM=$(realpath "$1")
SIMULATOR=$(realpath "$2")
SERVER_CERT=$(realpath "$3")
SERVER_KEY=$(realpath "$4")
E2E_NAME=quic
source "$(dirname "$0")/lib.sh"

ended() { [ -s "$WORK/status" ]; }

# One simulator on loopback serving wss and QUIC with the test certificate.
start_sim --port 0 --quic-port 0 --cert "$SERVER_CERT" --key "$SERVER_KEY" --symbols 300 \
  --updates-per-second 10 --rows-per-update 20
until_true "$WAIT_SECONDS" "the simulator to listen for QUIC" sim_port_known quic
WSS_PORT=$(sim_port tcp)
QUIC_PORT=$(sim_port quic)

# session NAME ARGS...: runs the program in tmux until it shows the connected
# feed with data, quits it with q and checks that it ended with status 0.
session() {
  local name=$1
  shift
  rm -f "$WORK/status"
  start_tmux "$PROGRAM $*; echo \$? >$WORK/status; sleep 600"
  until_true "$WAIT_SECONDS" "$name: Connected with data" shows 'Connected .*300 symbols'
  tmux_ send-keys -t e2e q
  until_true "$WAIT_SECONDS" "$name: the program to quit" ended
  [ "$(cat "$WORK/status")" = 0 ] || fail "$name: exit status $(cat "$WORK/status")"
  tmux_ kill-server
  echo "ok   $name"
}

session quic --protocol quic --quic-url "quic://127.0.0.1:$QUIC_PORT"
session wss --url "wss://127.0.0.1:$WSS_PORT/api/ws/scanner"
echo "PASS"
