# shellcheck shell=bash
# Helpers shared by the end-to-end scripts: a work folder, tmux servers of the
# script's own, the simulator, polling with a deadline, and failures that show
# what the screen and the simulator said.
#
# usage: E2E_NAME=NAME; source lib.sh  (NAME keeps the script's tmux sockets
# apart from those of the other scripts; set SIMULATOR before `start_sim`)

set -euo pipefail
export LC_ALL=C.UTF-8
WAIT_SECONDS=${E2E_WAIT_SECONDS:-30}

WORK=$(mktemp -d)
SIM_PID=
TMUX_STARTS=0
SOCKET="scanner-e2e-$E2E_NAME-$$-$RANDOM"

tmux_() { tmux -L "$SOCKET" -f /dev/null "$@"; }

stop_sim() {
  if [ -n "$SIM_PID" ]; then
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
    SIM_PID=
  fi
}

e2e_cleanup() {
  tmux_ kill-server 2>/dev/null || true
  stop_sim
  [ -n "${E2E_KEEP:-}" ] && echo "kept $WORK" >&2 || rm -rf "$WORK"
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- screen:" >&2
  tmux_ capture-pane -p -t e2e >&2 2>/dev/null || true
  if [ -e "$WORK/sim.out" ]; then
    echo "--- simulator:" >&2
    grep -v '^mark ' "$WORK/sim.out" >&2 || true
    cat "$WORK/sim.err" >&2 2>/dev/null || true
  fi
  exit 1
}

# until_true SECONDS DESCRIPTION COMMAND...: polls COMMAND until it succeeds
# or SECONDS have passed.
until_true() {
  local deadline=$((SECONDS + $1)) what=$2
  shift 2
  until "$@"; do
    ((SECONDS < deadline)) || fail "timed out waiting for: $what"
    sleep 0.1
  done
}

# start_tmux COMMAND: runs COMMAND in the 120x30 window of session "e2e", on
# a new tmux server with a new socket: the last one may still be shutting down.
start_tmux() {
  tmux_ kill-server 2>/dev/null || true
  TMUX_STARTS=$((TMUX_STARTS + 1))
  SOCKET="scanner-e2e-$E2E_NAME-$$-$RANDOM-$TMUX_STARTS"
  tmux_ new-session -d -s e2e -x 120 -y 30 "$1"
}

screen() { tmux_ capture-pane -p -t e2e; }
# settled_screen: the screen once two captures a moment apart agree: a frame
# can reach tmux in several pieces, and a capture can fall between them.
settled_screen() {
  local last current tries
  last=$(screen)
  for ((tries = 0; tries < 50; tries++)); do
    sleep 0.2
    current=$(screen)
    if [ "$current" = "$last" ]; then
      printf '%s\n' "$current"
      return 0
    fi
    last=$current
  done
  fail "the screen never settled"
}
# shows REGEX: the screen matches the extended regular expression.
shows() { screen | grep -qE -- "$1"; }

# start_sim ARGS...: the simulator on loopback with ARGS, once it listens.
start_sim() {
  : >"$WORK/sim.out"
  "$SIMULATOR" --listen 127.0.0.1 "$@" >"$WORK/sim.out" 2>"$WORK/sim.err" &
  SIM_PID=$!
  until_true "$WAIT_SECONDS" "the simulator to listen" sim_port_known tcp
}

# sim_port tcp|quic: the port the simulator said it listens on, if it has.
sim_port() {
  local what='listening on'
  if [ "$1" = quic ]; then what='listening for QUIC on'; fi
  sed -n "s/^$what 127\\.0\\.0\\.1:\\([0-9]*\\)\$/\\1/p" "$WORK/sim.out"
}

sim_port_known() {
  [ -n "$(sim_port "$1")" ] && return 0
  kill -0 "$SIM_PID" 2>/dev/null || fail "the simulator ended"
  return 1
}
