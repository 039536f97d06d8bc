#!/usr/bin/env bash
# Drives the built program in a real terminal (tmux) and checks what a user
# sees: the first screen, keys, a paste, a resize, a stop the kernel
# discards, and the terminal put back on every way out (quit key, Control+C,
# SIGTERM, a crash).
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
  pane_is wrap_flag 0 || fail "auto-wrap still on"
  pane_is mouse_standard_flag 1 || fail "no mouse reporting"
  pane_is mouse_sgr_flag 1 || fail "mouse reports not in the SGR encoding"
  pane_is mouse_button_flag 0 || fail "drags reported"
  pane_is mouse_all_flag 0 || fail "all motion reported"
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
  pane_is mouse_sgr_flag 0 || fail "SGR mouse encoding still on"
  pane_is wrap_flag 1 || fail "auto-wrap not back on"
  screen >"$WORK/screen_at_end"
  # A paste into the shell's terminal now arrives unmarked (the line
  # discipline echoes it; a bracketed one would show as ^[[200~).
  tmux_ set-buffer "unmarked"
  tmux_ paste-buffer -p -t e2e
  until_true "$WAIT_SECONDS" "the paste echoed" screen_has "unmarked"
  screen_lacks "[200~" || fail "bracketed paste still on"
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
[ -z "$(cat "$WORK/screen_at_end")" ] || fail "the program printed something"

echo "== Control+C"
start
tmux_ send-keys -t e2e C-c
expect_restored 0

echo "== pastes change nothing"
start
tab_bar() { tmux_ capture-pane -e -p -t e2e | sed -n 8p; }
before=$(tab_bar)
# As keys, "q" would quit, "2" and "9" would switch tabs and "/" would
# start a search.
tmux_ set-buffer "q2"
tmux_ paste-buffer -p -t e2e
tmux_ set-buffer "9/x"
tmux_ paste-buffer -p -t e2e
# Keys typed after the pastes show that the program took them in.
tmux_ send-keys -t e2e / z
until_true "$WAIT_SECONDS" "the search typed after the pastes" screen_has "Search: z_"
tmux_ send-keys -t e2e Escape
until_true "$WAIT_SECONDS" "the search to end" screen_lacks "Search:"
! ended || fail "a paste quit the program"
screen_lacks " Prev " || fail "a paste switched to the after-hours tab"
[ "$(tab_bar)" = "$before" ] || fail "a paste changed the tab bar: $(tab_bar)"
tmux_ send-keys -t e2e q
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

echo "== SIGTSTP where no shell could continue the program"
# Run by a shell without job control, the program is in an orphaned process
# group: the kernel discards its stop, and the program carries on.
start
kill -TSTP "$(program_pid)"
sleep 0.3
[ "$(ps -o stat= -p "$(program_pid)" | cut -c1)" != T ] || fail "stopped with nobody to continue it"
until_true "$WAIT_SECONDS" "the alternate screen again" pane_is alternate_on 1
until_true "$WAIT_SECONDS" "the screen again" screen_has "[1:Volume] [2:Gainers]"
tmux_ send-keys -t e2e 9
until_true "$WAIT_SECONDS" "a key to act" screen_has " Prev "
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
