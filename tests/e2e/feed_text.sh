#!/usr/bin/env bash
# Feed text that could break the screen (a right-to-left override,
# zero-width characters, a soft hyphen, thousands of accents on one letter,
# a symbol far longer than its column, characters the terminal draws wider
# than the program measures them), shown in a real terminal (tmux, whose
# widths are glibc's): nothing scrolls or wraps, and every row but the one
# whose widths disagree stays in place between the box's borders. That row
# moves within itself (tmux drops what passes its right edge).
#
# usage: feed_text.sh PROGRAM
set -euo pipefail

PROGRAM=$(realpath "$1")
E2E_NAME=text
source "$(dirname "$0")/lib.sh"

python3 "$(dirname "$0")/feed_text_server.py" >"$WORK/sim.out" 2>"$WORK/sim.err" &
SIM_PID=$!
until_true "$WAIT_SECONDS" "the feed to listen" sim_port_known tcp

start_tmux "$PROGRAM --url ws://127.0.0.1:$(sim_port tcp)/api/ws/scanner; sleep 600"
until_true "$WAIT_SECONDS" "the market" shows 'Connected .*8 symbols'
sleep 0.3  # a few more frames, for anything that drifts

mapfile -t lines < <(screen)
[ "${#lines[@]}" -eq 30 ] || fail "${#lines[@]} rows on screen"
[[ "${lines[0]}" == ┌* && "${lines[6]}" == ┌* && "${lines[29]}" == └* ]] ||
  fail "the screen scrolled"
DISAGREEING_ROW=17
for row in "${!lines[@]}"; do
  case "${lines[$row]:0:1}" in
    │ | ┌ | └) ;;
    *) fail "row $((row + 1)) does not start at the left border" ;;
  esac
  [ "$row" = "$DISAGREEING_ROW" ] && continue
  case "${lines[$row]: -1}" in
    │ | ┐ | ┘) ;;
    *) fail "row $((row + 1)) does not end at the right border" ;;
  esac
done
# The table rows differ only in their symbols: what follows the first price
# is the same on each, unless a row moved.
first=${lines[10]#*1.00}
for row in 10 11 12 13 14 15 16; do
  [[ "${lines[$row]}" == *1.00* ]] || fail "row $((row + 1)) has no price"
  [ "${lines[$row]#*1.00}" = "$first" ] || fail "row $((row + 1)) moved"
done
tmux_ send-keys -t e2e q
echo "PASS"
