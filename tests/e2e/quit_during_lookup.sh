#!/usr/bin/env bash
# Quitting while the feed's name lookup hangs: the resolver is a loopback
# socket that reads queries and never answers, so a lookup would take
# minutes. The shell must come back at once all the same.
#
# Needs root for a mount namespace of its own (to point /etc/resolv.conf at
# the silent resolver without touching the machine's); skips itself without.
#
# usage: quit_during_lookup.sh PROGRAM
set -euo pipefail

SKIP=77
PROGRAM=$(realpath "$1")
if [ "$(id -u)" != 0 ] || ! unshare -m true 2>/dev/null; then
  echo "SKIP: needs root and mount namespaces"
  exit $SKIP
fi
E2E_NAME=lookup
source "$(dirname "$0")/lib.sh"

RESOLVER_PID=
stop_resolver() {
  if [ -n "$RESOLVER_PID" ]; then
    kill "$RESOLVER_PID" 2>/dev/null || true
    wait "$RESOLVER_PID" 2>/dev/null || true
  fi
}
trap 'stop_resolver; e2e_cleanup' EXIT

# The silent resolver: notes each query, answers none. glibc ignores a port
# in resolv.conf, hence a loopback address of its own on port 53.
cat >"$WORK/silent_resolver.py" <<'PY'
import socket, sys
server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
server.bind(("127.0.0.2", 53))
with open(sys.argv[1], "a", buffering=1) as log:
    print("listening", file=log)
    while True:
        server.recv(4096)
        print("query", file=log)
PY
: >"$WORK/queries"
python3 "$WORK/silent_resolver.py" "$WORK/queries" &
RESOLVER_PID=$!
until_true "$WAIT_SECONDS" "the silent resolver" grep -q listening "$WORK/queries"
# Each try waits 30 s: an exit that waited for the lookup would take minutes.
printf 'nameserver 127.0.0.2\noptions timeout:30 attempts:3\n' >"$WORK/resolv.conf"

cat >"$WORK/run" <<RUN
#!/bin/sh
unshare -m sh -c 'mount --bind "$WORK/resolv.conf" /etc/resolv.conf &&
  exec "$PROGRAM" --url wss://feed.lookup-never-answers.test/api/ws/scanner'
echo \$? > "$WORK/status.tmp"
mv "$WORK/status.tmp" "$WORK/status"
exec sleep 600
RUN
chmod +x "$WORK/run"
start_tmux "$WORK/run"

until_true "$WAIT_SECONDS" "the first screen" shows "Disconnected"
until_true "$WAIT_SECONDS" "the feed's lookup to reach the resolver" grep -q query "$WORK/queries"

started=$EPOCHREALTIME
tmux_ send-keys -t e2e q
until_true 10 "the program to end after the quit key" test -s "$WORK/status"
ended=$EPOCHREALTIME
[ "$(cat "$WORK/status")" = 0 ] || fail "exit status $(cat "$WORK/status"), expected 0"
awk -v from="$started" -v to="$ended" 'BEGIN { printf "quit with a hung lookup took %.2f s\n", to - from }'
echo "PASS"
