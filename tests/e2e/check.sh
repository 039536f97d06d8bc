#!/usr/bin/env bash
# scanner-sim check as a user runs it: over ws and wss against the simulator
# (the test build of the simulator trusts this build tree's test CA; the
# installed one does not), its exit statuses, and a key that never shows.
#
# usage: check.sh SIMULATOR SERVER_CERT SERVER_KEY INSTALLED_SIMULATOR
set -euo pipefail

SIMULATOR=$(realpath "$1")
SERVER_CERT=$(realpath "$2")
SERVER_KEY=$(realpath "$3")
INSTALLED_SIMULATOR=$(realpath "$4")
E2E_NAME=check
source "$(dirname "$0")/lib.sh"

KEY=e2e-secret-key

# expect STATUS TEXT CHECKER ARGS...: `CHECKER check ARGS...` ends with
# STATUS, prints TEXT and never the key.
expect() {
  local wanted=$1 text=$2 checker=$3 status=0
  shift 3
  "$checker" check "$@" >"$WORK/check.out" 2>&1 || status=$?
  [ "$status" = "$wanted" ] || fail "check $* ended with $status, not $wanted: $(cat "$WORK/check.out")"
  grep -qF -- "$text" "$WORK/check.out" || fail "check $* did not say '$text': $(cat "$WORK/check.out")"
  if grep -qF -- "$KEY" "$WORK/check.out"; then fail "check $* showed the key"; fi
}

start_sim --port 0 --symbols 20 --api-key "$KEY"
WS_URL="ws://127.0.0.1:$(sim_port tcp)/api/ws/scanner"
expect 0 "ok: received 2 feed messages" "$INSTALLED_SIMULATOR" --url "$WS_URL" --api-key "$KEY" --messages 2
expect 1 "the server refused the API key" "$INSTALLED_SIMULATOR" --url "$WS_URL" --api-key wrong-key
expect 0 '"step":"verdict","ok":true' "$INSTALLED_SIMULATOR" --url "$WS_URL" --api-key "$KEY" --json
stop_sim
echo "ok   check over ws"

start_sim --port 0 --symbols 20 --api-key "$KEY" --cert "$SERVER_CERT" --key "$SERVER_KEY"
WSS_URL="wss://127.0.0.1:$(sim_port tcp)/api/ws/scanner"
expect 0 "verification: trusted" "$SIMULATOR" --url "$WSS_URL" --api-key "$KEY" --messages 1
expect 1 "failed at tls: certificate refused: unknown issuer" "$INSTALLED_SIMULATOR" --url "$WSS_URL" --api-key "$KEY"
stop_sim
echo "ok   check over wss: the test build trusts the test CA, the installed one does not"

expect 2 "--messages" "$INSTALLED_SIMULATOR" --messages 0
expect 2 "--timeout" "$INSTALLED_SIMULATOR" --timeout -1
expect 2 "--symbols" "$INSTALLED_SIMULATOR" --symbols 5
expect 2 "--bogus" "$INSTALLED_SIMULATOR" --bogus
echo "ok   usage errors end with 2"
echo PASS
