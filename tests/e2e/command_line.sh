#!/usr/bin/env bash
# The built program's answers on the plain console: help, version, usage
# errors, and the error exit when there is no terminal to draw on.
#
# usage: command_line.sh PROGRAM
set -uo pipefail

PROGRAM=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0

# check NAME STATUS STDOUT_PATTERN STDERR_PATTERN -- ARGS...: runs the program
# with no terminal and matches its exit status and both streams (an empty
# pattern means the stream must be empty).
check() {
  local name=$1 status=$2 out_pattern=$3 err_pattern=$4
  shift 5
  "$PROGRAM" "$@" </dev/null >"$WORK/out" 2>"$WORK/err"
  local actual=$?
  local ok=1
  [ "$actual" = "$status" ] || ok=0
  if [ -z "$out_pattern" ]; then [ ! -s "$WORK/out" ] || ok=0; else grep -qE -- "$out_pattern" "$WORK/out" || ok=0; fi
  if [ -z "$err_pattern" ]; then [ ! -s "$WORK/err" ] || ok=0; else grep -qE -- "$err_pattern" "$WORK/err" || ok=0; fi
  if [ "$ok" = 1 ]; then
    echo "ok   $name"
  else
    echo "FAIL $name: status $actual"
    sed 's/^/  out: /' "$WORK/out"
    sed 's/^/  err: /' "$WORK/err"
    failures=$((failures + 1))
  fi
}

check "help" 0 '^Usage: scanner-tui' '' -- --help
check "short help" 0 '--max-rows MAX_ROWS=50' '' -- -h
check "version" 0 '^scanner-tui 0\.9\.251 \(3c1d8a07\)$' '' -- --version
check "short version" 0 '^scanner-tui 0\.9\.251 \(3c1d8a07\)$' '' -- -V
check "bad max-rows" 2 '' 'invalid digit' -- --max-rows 12abc
check "option twice" 2 '' '--url' -- --url=a --url=b
check "positional argument" 2 '' 'not expected' -- extra
check "invalid UTF-8" 2 '' 'not valid UTF-8' -- $'--api-key=\xff'
check "no terminal" 1 '' '^Error: preparing the terminal: ' -- --url ws://127.0.0.1:9/api/ws/scanner

[ "$failures" = 0 ] || exit 1
echo "PASS"
