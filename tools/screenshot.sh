#!/usr/bin/env bash
# The README's picture of the screen: the program against the simulator's
# default market (fixed seed) in a 120x36 tmux window, captured with its
# colours and turned into an SVG picture.
#
# usage: screenshot.sh PROGRAM SIMULATOR OUTPUT.svg
set -euo pipefail
export LC_ALL=C.UTF-8

PROGRAM=$(realpath "$1")
SIMULATOR=$(realpath "$2")
OUTPUT=$3
COLUMNS=120
ROWS=36
WORK=$(mktemp -d)
SOCKET="scanner-screenshot-$$"
SIM_PID=

cleanup() {
  tmux -L "$SOCKET" kill-server 2>/dev/null || true
  if [ -n "$SIM_PID" ]; then
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# waits up to 30 s for COMMAND to succeed
wait_for() {
  local deadline=$((SECONDS + 30)) what=$1
  shift
  until "$@"; do
    if ((SECONDS >= deadline)); then
      echo "screenshot: timed out waiting for $what" >&2
      exit 1
    fi
    sleep 0.2
  done
}

"$SIMULATOR" --listen 127.0.0.1 --port 0 --seed 1 >"$WORK/sim.out" &
SIM_PID=$!
port() { sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$WORK/sim.out"; }
port_known() { [ -n "$(port)" ]; }
wait_for "the simulator" port_known

tmux -L "$SOCKET" -f /dev/null new-session -d -s shot -x "$COLUMNS" -y "$ROWS" \
  "$PROGRAM --url ws://127.0.0.1:$(port)/api/ws/scanner"
capture() { tmux -L "$SOCKET" capture-pane -p -e -t shot; }
market_shown() { capture | grep -q 'Connected .*5000 symbols'; }
wait_for "the market on screen" market_shown
# A few seconds of updates, as a user sees it after starting.
sleep 5
capture >"$WORK/screen.ansi"
tmux -L "$SOCKET" send-keys -t shot q

python3 "$(dirname "$0")/ansi_to_svg.py" "$COLUMNS" "$ROWS" <"$WORK/screen.ansi" >"$OUTPUT"
echo "$OUTPUT"
