#!/usr/bin/env bash
# Recording and replaying over TLS: the test build of the simulator (its
# recorder trusts this build tree's test CA) records the simulator's market
# over wss and over QUIC at once; each recording then replays over wss and
# QUIC to the test build of the program and to a recorder, which receive the
# market. The installed simulator trusts the public roots only: it refuses the
# test certificate.
#
# usage: replay_tls.sh PROGRAM SIMULATOR SERVER_CERT SERVER_KEY INSTALLED_SIMULATOR
set -euo pipefail

PROGRAM=$(realpath "$1")
SIMULATOR=$(realpath "$2")
SERVER_CERT=$(realpath "$3")
SERVER_KEY=$(realpath "$4")
INSTALLED_SIMULATOR=$(realpath "$5")
E2E_NAME=replaytls
source "$(dirname "$0")/lib.sh"
RECORDERS=()

cleanup() {
  # A recorder that ends with a failure status must not end the cleanup
  # before the simulator is stopped.
  for pid in "${RECORDERS[@]}"; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  e2e_cleanup
}
trap cleanup EXIT

# record NAME ARGS...: a recorder in the background, into $WORK/NAME.rec.
record() {
  local name=$1
  shift
  "$SIMULATOR" record "$@" --out "$WORK/$name.rec" 2>"$WORK/$name.err" &
  RECORDERS+=($!)
}

stop_recorders() {
  local pid status
  for pid in "${RECORDERS[@]}"; do
    kill -INT "$pid"
    status=0
    wait "$pid" || status=$?
    [ "$status" = 0 ] || fail "a recorder ended with status $status"
  done
  RECORDERS=()
}

# connected_with_data FILE: FILE records a connection and some messages.
connected_with_data() {
  "$SIMULATOR" dump "$1" >"$WORK/dump.txt"
  grep -q '^+[0-9.]* connected$' "$WORK/dump.txt" || fail "$1: no connection recorded"
  [ "$(grep -c ' message ' "$WORK/dump.txt")" -ge 5 ] || fail "$1: too few messages"
}

serve_tls() {
  start_sim --port 0 --quic-port 0 --cert "$SERVER_CERT" --key "$SERVER_KEY" "$@"
  until_true "$WAIT_SECONDS" "the simulator to listen for QUIC" sim_port_known quic
  WSS_URL="wss://127.0.0.1:$(sim_port tcp)/api/ws/scanner"
  QUIC_URL="quic://127.0.0.1:$(sim_port quic)"
}

serve_tls --symbols 300 --updates-per-second 10 --rows-per-update 20 --api-key k1
record wss --url "$WSS_URL" --api-key k1
record quic --protocol quic --quic-url "$QUIC_URL" --api-key k1
# Long enough that the looping replay below is mostly up between the
# disconnections it replays.
sleep 6
stop_recorders
stop_sim
connected_with_data "$WORK/wss.rec"
connected_with_data "$WORK/quic.rec"
echo "ok   recorded over wss and QUIC"

serve_tls --symbols 300
# The recorder can say why only once its first attempt has failed: on a
# loaded machine that may take longer than the first wait, so it gets longer
# ones before its silence counts as a fault.
for seconds in 2 4 8; do
  "$INSTALLED_SIMULATOR" record --url "$WSS_URL" --out "$WORK/refused.rec" 2>"$WORK/refused.err" &
  refused=$!
  sleep "$seconds"
  kill -INT "$refused"
  status=0
  wait "$refused" || status=$?
  [ "$status" = 1 ] || fail "the installed recorder, never connected, ended with status $status"
  [ -e "$WORK/refused.rec" ] && fail "a recording that never connected left its file behind"
  grep -q 'never connected, the last attempt failed' "$WORK/refused.err" && break
done
stop_sim
grep -q 'never connected.*tls: certificate refused: unknown issuer' "$WORK/refused.err" ||
  fail "the recorder did not say why: $(cat "$WORK/refused.err")"
echo "ok   the installed recorder refuses the test CA, says why and leaves no file"

for protocol in wss quic; do
  serve_tls --api-key k2 replay "$WORK/$protocol.rec" --loop
  record "replayed-$protocol" --protocol quic --quic-url "$QUIC_URL" --api-key k2
  start_tmux "$PROGRAM --url $WSS_URL --api-key k2; sleep 600"
  until_true "$WAIT_SECONDS" "$protocol replayed over wss: Connected with data" \
    shows 'Connected .*300 symbols'
  # Longer than the reconnection pause: a recorder that met the replayed
  # disconnection tries once more.
  sleep 6
  stop_recorders
  stop_sim
  # A short recording ends with the recorder's own disconnection, which the
  # looping replay passes on to every client each time round: a client may
  # be cut off a moment after it connected, so only its first messages, the
  # snapshot among them, are sure to be there.
  "$SIMULATOR" dump "$WORK/replayed-$protocol.rec" >"$WORK/dump.txt"
  grep -q '^+[0-9.]* connected$' "$WORK/dump.txt" || fail "replayed $protocol: no connection recorded"
  grep -q ' message {"type":"snapshot"' "$WORK/dump.txt" || fail "replayed $protocol: no snapshot recorded"
  echo "ok   the $protocol recording replayed over wss and QUIC"
done
echo "PASS"
