#!/usr/bin/env bash
# Record and replay round trip: the simulator's market is recorded while the
# program watches it; the market is then frozen and the screens taken. The
# recording replayed to its end must show the same screens, both to a program
# connected from the start and to one that joined halfway (which starts from
# the replay's snapshot of that moment). A recorder connected to the replay
# receives the recorded messages unchanged, and the key never reaches a file.
# A recording cut by a full disk or a crash still replays.
#
# usage: replay.sh PROGRAM SIMULATOR
set -euo pipefail

PROGRAM=$(realpath "$1")
SIMULATOR=$(realpath "$2")
E2E_NAME=replay
source "$(dirname "$0")/lib.sh"
RECORD_PID=
KEY=e2e-secret-key

cleanup() {
  [ -n "$SIM_PID" ] && kill -CONT "$SIM_PID" 2>/dev/null || true
  # A failure status here must not end the cleanup before the simulator stops.
  [ -n "$RECORD_PID" ] && kill "$RECORD_PID" 2>/dev/null && wait "$RECORD_PID" 2>/dev/null || true
  e2e_cleanup
}
trap cleanup EXIT

# start_recorder URL FILE: records URL into FILE in the background.
start_recorder() {
  "$SIMULATOR" record --url "$1" --api-key "$KEY" --out "$2" 2>"$WORK/record.err" &
  RECORD_PID=$!
}

stop_recorder() {
  kill -TERM "$RECORD_PID"
  local status=0
  wait "$RECORD_PID" || status=$?
  RECORD_PID=
  [ "$status" = 0 ] || fail "the recorder ended with status $status: $(cat "$WORK/record.err")"
}

# take_screens SESSION NAME: the volume and after-hours tabs of SESSION.
take_screens() {
  local key tab
  for tab in 1:volume 9:afterhours; do
    key=${tab%%:*}
    tmux_ send-keys -t "$1" "$key"
    sleep 0.5
    tmux_ capture-pane -p -t "$1" >"$WORK/$2.${tab#*:}"
  done
  tmux_ send-keys -t "$1" 1
}

same_screens() {
  local tab
  for tab in volume afterhours; do
    diff "$WORK/$1.$tab" "$WORK/$2.$tab" >"$WORK/diff" ||
      fail "$2 differs from $1 on the $tab tab: $(cat "$WORK/diff")"
  done
}

messages() { "$SIMULATOR" dump "$1" | sed -n 's/^+[0-9.]* message //p'; }

# Record a lively market while the program shows it.
start_sim --symbols 300 --updates-per-second 4 --rows-per-update 20
URL="ws://127.0.0.1:$(sim_port tcp)/api/ws/scanner"
start_recorder "$URL" "$WORK/session.rec"
start_tmux "$PROGRAM --url $URL; sleep 600"
until_true "$WAIT_SECONDS" "Connected with data" shows 'Connected .*300 symbols'
sleep 3
# Freeze the market: the recorder and the screen now hold the same last message.
kill -STOP "$SIM_PID"
sleep 1
take_screens e2e live
stop_recorder
kill -CONT "$SIM_PID"
stop_sim

grep -q "$KEY" "$WORK/session.rec" && fail "the key is in the recording"
"$SIMULATOR" dump "$WORK/session.rec" >"$WORK/session.txt"
grep -qx "# source $URL" "$WORK/session.txt" ||
  fail "the recording's source is not the URL without its key"
RECORDED=$(grep -c ' message ' "$WORK/session.txt")
[ "$RECORDED" -gt 10 ] || fail "only $RECORDED messages recorded"

# Replay it: one program from the start, one joining halfway, and a recorder.
start_sim replay "$WORK/session.rec"
URL="ws://127.0.0.1:$(sim_port tcp)/api/ws/scanner"
start_recorder "$URL" "$WORK/replayed.rec"
start_tmux "$PROGRAM --url $URL; sleep 600"
sleep 2
tmux_ new-session -d -s late -x 120 -y 30 "$PROGRAM --url $URL; sleep 600"
until_true "$WAIT_SECONDS" "the end of the replay" grep -q 'end of the recording' "$WORK/sim.out"
sleep 1
stop_recorder
take_screens e2e replayed
take_screens late joined
same_screens live replayed
same_screens live joined

# The replay's recorder got the opening of the moment it joined (a snapshot,
# and the after-hours list once there was one), then the recorded messages
# themselves, unchanged and in order.
messages "$WORK/session.rec" >"$WORK/recorded.messages"
messages "$WORK/replayed.rec" >"$WORK/replayed.messages"
python3 - "$WORK/recorded.messages" "$WORK/replayed.messages" <<'CHECK' ||
import sys
recorded, replayed = (open(name).read().splitlines() for name in sys.argv[1:])
sys.exit(not any(replayed[opening:] == recorded[len(recorded) - len(replayed) + opening:]
                 and len(replayed) - opening >= 5 for opening in (1, 2)))
CHECK
  fail "the replayed messages differ from the recorded ones"

tmux_ send-keys -t e2e q
stop_sim

# A full disk (a file size limit) and a crash (SIGKILL) leave recordings that
# replay up to their last whole frame.
start_sim --symbols 2000 --updates-per-second 20 --rows-per-update 200
URL="ws://127.0.0.1:$(sim_port tcp)/api/ws/scanner"
status=0
timeout 30 prlimit --fsize=400000 "$SIMULATOR" record --url "$URL" --out "$WORK/full.rec" \
  2>"$WORK/full.err" || status=$?
[ "$status" = 1 ] || fail "a full disk ended the recorder with status $status"
grep -q 'File too large' "$WORK/full.err" || fail "the recorder did not say why it stopped"
start_recorder "$URL" "$WORK/crashed.rec"
sleep 2.5
kill -KILL "$RECORD_PID"
wait "$RECORD_PID" 2>/dev/null || true
RECORD_PID=
stop_sim
# A frame that the disk filled up in is shown up to its last whole record,
# and then reported.
for name in full crashed; do
  status=0
  "$SIMULATOR" dump "$WORK/$name.rec" >"$WORK/$name.txt" 2>"$WORK/$name.notice" || status=$?
  case $status in
    0) grep -q 'no index' "$WORK/$name.notice" || fail "$name.rec: no word of the missing index" ;;
    1) grep -q 'cut short in the frame at offset' "$WORK/$name.notice" ||
         fail "$name.rec does not read: $(cat "$WORK/$name.notice")" ;;
    *) fail "dump of $name.rec ended with status $status" ;;
  esac
  [ "$(grep -c ' message ' "$WORK/$name.txt")" -ge 5 ] || fail "$name.rec: too few messages"
done
echo "PASS"
