#!/usr/bin/env bash
# Drives the built program in a real terminal (tmux) and checks what a user
# sees: the first screen, keys, a resize, and the terminal put back on every
# way out (quit key, Control+C, SIGTERM, a crash).
#
# usage: terminal_session.sh PROGRAM
set -euo pipefail

PROGRAM=$(realpath "$1")
E2E_NAME=session
source "$(dirname "$0")/lib.sh"
# A closed loopback port: the feed never leaves this machine.
FEED_URL=ws://127.0.0.1:9/api/ws/scanner

screen_has() { screen | grep -qF -- "$1"; }
screen_lacks() { ! screen_has "$1"; }
pane() { tmux_ display-message -p -t e2e "#{$1}"; }
pane_is() { [ "$(pane "$1")" = "$2" ]; }
ended() { [ -s "$WORK/status" ]; }
program_pid() { pgrep -P "$(pane pane_pid)" -x scanner-tui; }

# start: runs the program in a fresh 120x30 window, through a shell that
# records its exit status and the terminal settings after it, then waits for
# the first screen.
cat >"$WORK/run" <<RUN
#!/bin/sh
ulimit -c 0
"$PROGRAM" --url $FEED_URL
echo \$? > "$WORK/status.tmp"
stty -a > "$WORK/stty"
mv "$WORK/status.tmp" "$WORK/status"
exec sleep 600
RUN
chmod +x "$WORK/run"

start() {
  rm -f "$WORK/status" "$WORK/stty"
  start_tmux "$WORK/run"
  tmux_ set-option -t e2e window-size manual
  until_true "$WAIT_SECONDS" "the first screen" screen_has "0/0"
  screen_has "Disconnected" || fail "no connection status"
  screen_has "[1:Volume] [2:Gainers]" || fail "no tab bar"
  screen_has " Sym " || fail "no table header"
  pane_is alternate_on 1 || fail "not on the alternate screen"
  pane_is cursor_flag 0 || fail "cursor not hidden"
}

# expect_restored STATUS: the program ended with STATUS and left the
# terminal as it found it.
expect_restored() {
  until_true "$WAIT_SECONDS" "the program to end" ended
  [ "$(cat "$WORK/status")" = "$1" ] || fail "exit status $(cat "$WORK/status"), expected $1"
  grep -qE '(^| )icanon( |$)' "$WORK/stty" || fail "line input not restored: $(cat "$WORK/stty")"
  grep -qE '(^| )echo( |$)' "$WORK/stty" || fail "echo not restored: $(cat "$WORK/stty")"
  pane_is alternate_on 0 || fail "still on the alternate screen"
  pane_is cursor_flag 1 || fail "cursor still hidden"
  pane_is mouse_any_flag 0 || fail "mouse reporting still on"
  pane_is mouse_standard_flag 0 || fail "mouse reporting still on"
}

echo "== keys, then q"
start
tmux_ send-keys -t e2e 9
until_true "$WAIT_SECONDS" "the after-hours columns" screen_has " Prev "
tmux_ send-keys -t e2e 2
until_true "$WAIT_SECONDS" "the live columns" screen_has " RVol "
tmux_ send-keys -t e2e / a b c
until_true "$WAIT_SECONDS" "the search line" screen_has "Search: abc_"
tmux_ send-keys -t e2e Enter
until_true "$WAIT_SECONDS" "the filter line" screen_has "Filter: abc"
tmux_ send-keys -t e2e Escape
until_true "$WAIT_SECONDS" "the filter to go" screen_lacks "Filter: abc"
tmux_ send-keys -t e2e j j Down PageDown k Up PageUp
tmux_ send-keys -t e2e q
expect_restored 0
[ -z "$(screen)" ] || fail "the program printed something"

echo "== Control+C"
start
tmux_ send-keys -t e2e C-c
expect_restored 0

echo "== resize"
start
tmux_ resize-window -t e2e -x 140 -y 40
bottom_edge_at_140x40() {
  local last
  last=$(screen | sed -n 40p)
  [[ "$last" == └* && "$last" == *┘ && ${#last} -eq 140 ]]
}
until_true "$WAIT_SECONDS" "a frame of 140x40" bottom_edge_at_140x40
tmux_ send-keys -t e2e q
expect_restored 0

echo "== SIGTERM"
start
kill -TERM "$(program_pid)"
expect_restored 143

echo "== crash"
start
kill -ABRT "$(program_pid)"
expect_restored 134

echo "PASS"
