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
export LC_ALL=C.UTF-8
WAIT_SECONDS=${E2E_WAIT_SECONDS:-30}

SOCKET="scanner-e2e-quic-$$-$RANDOM"
WORK=$(mktemp -d)
SIM_PID=
tmux_() { tmux -L "$SOCKET" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  if [ -n "$SIM_PID" ]; then
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- screen:" >&2
  tmux_ capture-pane -p -t feed >&2 2>/dev/null || true
  echo "--- simulator:" >&2
  grep -v '^mark ' "$WORK/sim.out" >&2 2>/dev/null || true
  cat "$WORK/sim.err" >&2 2>/dev/null || true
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

shows() { tmux_ capture-pane -p -t feed | grep -qE -- "$1"; }
quic_listening() { grep -q '^listening for QUIC on ' "$WORK/sim.out"; }
ended() { [ -s "$WORK/status" ]; }

# One simulator on loopback serving wss and QUIC with the test certificate.
"$SIMULATOR" --listen 127.0.0.1 --port 0 --quic-port 0 --cert "$SERVER_CERT" \
  --key "$SERVER_KEY" --symbols 300 --updates-per-second 10 --rows-per-update 20 \
  >"$WORK/sim.out" 2>"$WORK/sim.err" &
SIM_PID=$!
until_true "$WAIT_SECONDS" "the simulator to listen" quic_listening
WSS_PORT=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$WORK/sim.out")
QUIC_PORT=$(sed -n 's/^listening for QUIC on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$WORK/sim.out")
[ -n "$WSS_PORT" ] && [ -n "$QUIC_PORT" ] || fail "no ports in: $(cat "$WORK/sim.out")"

# session NAME ARGS...: runs the program in tmux until it shows the connected
# feed with data, quits it with q and checks that it ended with status 0.
session() {
  local name=$1
  shift
  rm -f "$WORK/status"
  # Each session on its own tmux server: the last one may still be shutting down.
  SOCKET="scanner-e2e-quic-$$-$RANDOM-$name"
  tmux_ new-session -d -s feed -x 120 -y 30 \
    "$PROGRAM $*; echo \$? >$WORK/status; sleep 600"
  until_true "$WAIT_SECONDS" "$name: Connected with data" shows 'Connected .*300 symbols'
  tmux_ send-keys -t feed q
  until_true "$WAIT_SECONDS" "$name: the program to quit" ended
  [ "$(cat "$WORK/status")" = 0 ] || fail "$name: exit status $(cat "$WORK/status")"
  tmux_ kill-server
  echo "ok   $name"
}

session quic --protocol quic --quic-url "quic://127.0.0.1:$QUIC_PORT"
session wss --url "wss://127.0.0.1:$WSS_PORT/api/ws/scanner"
echo "PASS"
