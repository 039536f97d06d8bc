#!/usr/bin/env bash
# The program as a job of an interactive shell with job control, in a real
# terminal (tmux): stopped (SIGTSTP, SIGTTIN, SIGTTOU, the uncatchable
# SIGSTOP, and while a busy market redraws), sent to the background, brought
# back with fg. While it is stopped the shell has its
# terminal as it had before (main screen, line input, no mouse reporting);
# once back, one key acts at once and the screen holds no shell text.
# Control+Z is an ordinary key and stops nothing.
#
# A shell with job control is needed: a program that is a session leader, or
# runs under a shell without job control, is in an orphaned process group,
# where the kernel discards SIGTSTP.
#
# usage: job_control.sh PROGRAM SIMULATOR
set -euo pipefail

PROGRAM=$(realpath "$1")
SIMULATOR=$(realpath "$2")
E2E_NAME=jobs
source "$(dirname "$0")/lib.sh"

PROMPT='jobshell$ '
screen_has() { screen | grep -qF -- "$1"; }
screen_lacks() { ! screen_has "$1"; }
pane() { tmux_ display-message -p -t e2e "#{$1}"; }
pane_is() { [ "$(pane "$1")" = "$2" ]; }
program_pid() { pgrep -P "$(pane pane_pid)" -x scanner-tui; }
process_state() { ps -o stat= -p "$1" | cut -c1; }
process_stopped() { [ "$(process_state "$1")" = T ]; }
program_running() { ! process_stopped "$PID"; }
program_ended() { ! kill -0 "$PID" 2>/dev/null; }
# The first table row, which one Down key moves up by one.
first_row() { screen | sed -n 11p; }
second_row() { screen | sed -n 12p; }
first_row_is() { [ "$(first_row)" = "$1" ]; }

# A market that does not move, so that the screen before a stop and after fg
# can be compared whole.
start_sim --symbols 40 --updates-per-second 0
start_tmux "env PS1='$PROMPT' HISTFILE=/dev/null bash --norc --noprofile -i"
# (tmux drops the trailing space)
until_true "$WAIT_SECONDS" "the shell's prompt" screen_has "${PROMPT% }"
tmux_ send-keys -t e2e "'$PROGRAM' --url ws://127.0.0.1:$(sim_port tcp)/api/ws/scanner" Enter
until_true "$WAIT_SECONDS" "Connected with data" shows 'Connected .*40 symbols'
PID=$(program_pid)
FULL_SCREEN=$(settled_screen)

# expect_shell_terminal: the program is stopped and the terminal is the
# shell's: main screen, cursor, no mouse reporting, auto-wrap, line input.
expect_shell_terminal() {
  until_true "$WAIT_SECONDS" "the program to stop" process_stopped "$PID"
  until_true "$WAIT_SECONDS" "the main screen" pane_is alternate_on 0
  pane_is cursor_flag 1 || fail "cursor still hidden"
  pane_is mouse_any_flag 0 || fail "mouse reporting still on"
  pane_is mouse_standard_flag 0 || fail "mouse reporting still on"
  pane_is mouse_sgr_flag 0 || fail "SGR mouse encoding still on"
  pane_is wrap_flag 1 || fail "auto-wrap not back on"
  # The typed line reads shell-""NAME, so only the echo's output matches
  # shell-NAME, once stty has written its file.
  tmux_ send-keys -t e2e "stty -a > '$WORK/stty'; echo shell-\"\"$1" Enter
  until_true "$WAIT_SECONDS" "the shell to answer" screen_has "shell-$1"
  grep -qE '(^| )icanon( |$)' "$WORK/stty" || fail "no line input: $(cat "$WORK/stty")"
  grep -qE '(^| )echo( |$)' "$WORK/stty" || fail "no echo: $(cat "$WORK/stty")"
}

# expect_back_after_fg NAME: fg brings the whole screen back, without a trace
# of the shell, and one key scrolls at once (no Enter: raw mode is back).
expect_back_after_fg() {
  tmux_ send-keys -t e2e fg Enter
  until_true "$WAIT_SECONDS" "the program to run" program_running
  until_true "$WAIT_SECONDS" "the alternate screen" pane_is alternate_on 1
  full_screen_back() { [ "$(screen)" = "$FULL_SCREEN" ]; }
  until_true "$WAIT_SECONDS" "the screen as before $1" full_screen_back
  pane_is cursor_flag 0 || fail "cursor not hidden"
  pane_is mouse_sgr_flag 1 || fail "mouse reporting not back"
  pane_is wrap_flag 0 || fail "auto-wrap still on"
  local second
  second=$(second_row)
  tmux_ send-keys -t e2e j
  until_true "$WAIT_SECONDS" "one key to scroll" first_row_is "$second"
  tmux_ send-keys -t e2e k
  until_true "$WAIT_SECONDS" "the table back at its top" full_screen_back
}

# Each stops the program by the signal it was sent, as the shell reports it.
declare -A REPORT=([TSTP]="Stopped  " [TTIN]="Stopped (tty input)" [TTOU]="Stopped (tty output)")
for signal in TSTP TTIN TTOU; do
  echo "== SIG$signal, then fg"
  kill -"$signal" "$PID"
  expect_shell_terminal "$signal"
  tmux_ send-keys -t e2e "clear; jobs -l" Enter
  until_true "$WAIT_SECONDS" "the shell's report" screen_has "${REPORT[$signal]}"
  expect_back_after_fg "SIG$signal"
done

echo "== SIGSTOP: the shell writes over the screen, then fg"
kill -STOP "$PID"
until_true "$WAIT_SECONDS" "the shell's report over the table" screen_has "Stopped"
expect_back_after_fg "SIGSTOP"

echo "== SIGTSTP, bg: stopped again in the background, then fg"
kill -TSTP "$PID"
expect_shell_terminal before-bg
tmux_ send-keys -t e2e bg Enter
until_true "$WAIT_SECONDS" "the shell's bg line" screen_has "scanner &"
sleep 0.3 # time for the program to run and stop again
expect_shell_terminal after-bg
tmux_ send-keys -t e2e "jobs -l" Enter
until_true "$WAIT_SECONDS" "a stop by SIGTTOU" screen_has "Stopped (tty output)"
expect_back_after_fg "bg"

echo "== Control+Z is a key"
tmux_ send-keys -t e2e C-z
sleep 0.3
program_running || fail "Control+Z stopped the program"
[ "$(screen)" = "$FULL_SCREEN" ] || fail "Control+Z changed the screen"

# quit NAME: q ends the program with status 0 and the main screen back.
quit() {
  tmux_ send-keys -t e2e q
  until_true "$WAIT_SECONDS" "the program to end" program_ended
  tmux_ send-keys -t e2e "echo \"status-$1:\$?\"" Enter
  until_true "$WAIT_SECONDS" "the exit status" screen_has "status-$1:0"
  pane_is alternate_on 0 || fail "still on the alternate screen"
}
echo "== q"
quit quiet

echo "== stops while frames are being written"
# A busy market redraws many cells every frame: a stop that cut into a frame
# would leave the terminal in a mode, or the screen with a broken row.
stop_sim
start_sim --symbols 2000 --updates-per-second 50 --rows-per-update 500
tmux_ send-keys -t e2e "'$PROGRAM' --url ws://127.0.0.1:$(sim_port tcp)/api/ws/scanner" Enter
until_true "$WAIT_SECONDS" "Connected with data" shows 'Connected .*2000 symbols'
PID=$(program_pid)
whole_box() { [[ "$(screen | sed -n 30p)" == └*┘ && "$(screen | sed -n 1p)" == ┌*┐ ]]; }
back_from() { whole_box && screen_lacks "$1"; }
for round in 1 2 3 4 5; do
  kill -TSTP "$PID"
  expect_shell_terminal "busy-$round"
  tmux_ send-keys -t e2e clear Enter fg Enter
  until_true "$WAIT_SECONDS" "the alternate screen" pane_is alternate_on 1
  until_true "$WAIT_SECONDS" "the screen back" back_from "busy-$round"
  pane_is mouse_sgr_flag 1 || fail "mouse reporting not back"
done
quit busy
echo "PASS"
