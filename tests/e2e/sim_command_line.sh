#!/usr/bin/env bash
# The simulator's command line: what it accepts, what it refuses and with
# which status (2 for a wrong command line, 1 for a file or an address that
# fails), every error in one style, and help and version.
#
# usage: sim_command_line.sh SIMULATOR
set -uo pipefail
export LC_ALL=C.UTF-8

SIMULATOR=$1
WORK=$(mktemp -d)
SIM_PID=
cleanup() {
  # A failure status here must not end the cleanup before the folder goes.
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
failures=0

# check NAME STATUS STDOUT_PATTERN STDERR_PATTERN -- ARGS...: as in
# command_line.sh; every error also starts with "scanner-sim: error: ".
check() {
  local name=$1 status=$2 out_pattern=$3 err_pattern=$4
  shift 5
  timeout 20 "$SIMULATOR" "$@" </dev/null >"$WORK/out" 2>"$WORK/err"
  local actual=$?
  local ok=1
  [ "$actual" = "$status" ] || ok=0
  if [ -z "$out_pattern" ]; then [ ! -s "$WORK/out" ] || ok=0; else grep -qE -- "$out_pattern" "$WORK/out" || ok=0; fi
  if [ -z "$err_pattern" ]; then
    [ ! -s "$WORK/err" ] || ok=0
  else
    grep -qE -- "$err_pattern" "$WORK/err" || ok=0
    [ "$status" = 0 ] || head -1 "$WORK/err" | grep -q '^scanner-sim: error: ' || ok=0
  fi
  report "$ok" "$name" "$actual"
}

report() {
  if [ "$1" = 1 ]; then
    echo "ok   $2"
  else
    echo "FAIL $2: status $3"
    sed 's/^/  out: /' "$WORK/out"
    sed 's/^/  err: /' "$WORK/err"
    failures=$((failures + 1))
  fi
}

# serves NAME ARGS...: the simulator accepts ARGS and starts listening.
serves() {
  local name=$1 ok=0
  shift
  "$SIMULATOR" --listen 127.0.0.1 "$@" </dev/null >"$WORK/out" 2>"$WORK/err" &
  SIM_PID=$!
  for _ in $(seq 100); do
    grep -q '^listening on ' "$WORK/out" && { ok=1; break; }
    kill -0 "$SIM_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill "$SIM_PID" 2>/dev/null
  wait "$SIM_PID" 2>/dev/null
  SIM_PID=
  report "$ok" "$name" "-"
}

# A short recording of the simulator's market, for the replay cases.
"$SIMULATOR" --listen 127.0.0.1 --symbols 50 >"$WORK/sim.out" 2>&1 &
SIM_PID=$!
for _ in $(seq 100); do
  PORT=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$WORK/sim.out")
  [ -n "$PORT" ] && break
  sleep 0.1
done
REC=$WORK/session.rec
timeout -s TERM 2 "$SIMULATOR" record --url "ws://127.0.0.1:$PORT/api/ws/scanner" --out "$REC" 2>/dev/null
kill "$SIM_PID"
wait "$SIM_PID" 2>/dev/null
SIM_PID=
[ -s "$REC" ] || { echo "FAIL: no recording to replay"; exit 1; }
# Cut inside a frame, as a disk that fills does.
head -c "$(( $(stat -c %s "$REC") * 6 / 10 ))" "$REC" >"$WORK/cut.rec"
printf 'SCANREPL' >"$WORK/short.rec"

check "help" 0 '^Usage: scanner-sim \[OPTIONS\]' '' -- --help
check "help in words" 0 '--symbols N +Symbols in the market \(1 to 1,000,000; default 5000\)' '' -- --help
check "replay help" 0 '--speed X +.*\(0\.001 to 1,000,000; default 1\)' '' -- replay --help
check "version" 0 '^scanner-sim 0\.9\.251 \(3c1d8a07\)$' '' -- --version
check "short version" 0 '^scanner-sim 0\.9\.251 \(3c1d8a07\)$' '' -- -V
check "dump" 0 '^# [0-9]+ frames, [0-9]+ records$' '' -- dump "$REC"

serves "replay slowly, a part" replay "$REC" --speed 0.5 --from +0 --to +1
serves "replay fast, looping" replay "$REC" --speed 1e6 --loop
serves "replay at full speed" replay "$REC" --max
serves "market options at their ends" --symbols 1 --rows-per-update 1000000 --updates-per-second 0.5 \
  --seed 18446744073709551615 --port 0

check "speed 0" 2 '' '--speed: 0 is not a number from 0\.001 to 1,000,000' -- replay "$REC" --speed 0
check "speed nan" 2 '' '--speed: nan is not a number' -- replay "$REC" --speed nan
check "speed inf" 2 '' '--speed: inf is not a number' -- replay "$REC" --speed inf
check "speed too small" 2 '' '--speed: 1e-300 is not a number' -- replay "$REC" --speed 1e-300
check "speed too large" 2 '' '--speed: 2e6 is not a number' -- replay "$REC" --speed 2e6
check "speed with max" 2 '' 'excludes' -- replay "$REC" --speed 2 --max
check "time past the clock" 2 '' "--to: time '\+999999999:59:59' is too far" -- replay "$REC" --to +999999999:59:59
check "time of no day" 2 '' "--from: invalid time '25:00'" -- replay "$REC" --from 25:00
check "listen on no address" 2 '' '--listen: bogus is not an IPv4 or IPv6 address' -- --listen bogus
check "port too large" 2 '' '--port: 70000 is not a whole number from 0 to 65,535' -- --port 70000
check "no symbols" 2 '' '--symbols: 0 is not a whole number from 1 to 1,000,000' -- --symbols 0
check "rate nan" 2 '' '--updates-per-second: nan is not a number from 0 to 1,000' -- --updates-per-second nan
check "negative seed" 2 '' '--seed: -1 is not a whole number' -- --seed -1
check "seed too large" 2 '' '--seed: 18446744073709551616 is not a whole number' -- --seed 18446744073709551616
check "not a count" 2 '' '--mark-every: 1x is not a whole number' -- --mark-every 1x
check "unknown option" 2 '' 'bogus' -- --bogus
check "market option on replay" 2 '' '--symbols does not apply to replay' -- --symbols 5 replay "$REC"
check "record without URL" 2 '' '--url is required' -- record --out "$WORK/new.rec"
check "record from http" 2 '' '--url: ' -- record --url http://127.0.0.1/ --out "$WORK/new.rec"
check "record QUIC URL" 2 '' '--quic-url must start with quic://' -- record --protocol quic --quic-url x --out "$WORK/new.rec"
check "certificate without key" 2 '' '--cert requires --key' -- --cert "$REC"

check "missing recording" 1 '' "^scanner-sim: error: $WORK/none.rec: No such file" -- replay "$WORK/none.rec"
check "missing dump" 1 '' "^scanner-sim: error: $WORK/none.rec: No such file" -- dump "$WORK/none.rec"
check "not a recording" 1 '' 'header cut short' -- dump "$WORK/short.rec"
check "missing certificate" 1 '' "cannot read $WORK/none.pem: No such file" -- --cert "$WORK/none.pem" --key "$WORK/none.pem"
check "address not here" 1 '' 'cannot listen on 192\.0\.2\.1' -- --listen 192.0.2.1
check "cut recording" 1 '^# ' 'cut short in the frame at offset [0-9]+' -- dump "$WORK/cut.rec"

[ "$failures" = 0 ] || exit 1
echo "PASS"
