#!/usr/bin/env bash
# The bash completions offer the programs' options and the values of
# --protocol, through bash-completion as an interactive shell loads them.
#
# usage: completion.sh COMPLETION_DIR
set -euo pipefail
DIR=$1
# shellcheck source=/dev/null
source /usr/share/bash-completion/bash_completion
# shellcheck source=/dev/null
source "$DIR/scanner-tui"
# shellcheck source=/dev/null
source "$DIR/scanner-sim"

status=0
# expect "WANTED" WORD...: completing the command line of WORD... as bash
# splits it ("=" a word of its own), the cursor at the end, offers exactly
# WANTED, in any order.
expect() {
  local wanted=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$(echo "$*" | sed 's/ = /=/g')
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  local function
  function=$(complete -p "$1" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
  "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]:-}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | xargs)
  wanted=$(printf '%s\n' $wanted | sort | xargs)
  if [ "$got" != "$wanted" ]; then
    echo "FAIL: '$*' offers '$got', wanted '$wanted'" >&2
    status=1
  fi
}

expect "ws quic" scanner-tui --protocol ""
expect "quic" scanner-tui --url x --protocol q
expect "quic" scanner-tui --protocol = q
expect "--protocol" scanner-tui --pro
expect "--url --max-rows --protocol --quic-url --api-key --help --version" scanner-tui ""
expect "" scanner-tui --api-key ""
expect "--port" scanner-sim --po
expect "--quic-port" scanner-sim --q
expect "" scanner-sim --symbols ""
expect "--seed" scanner-sim --port 0 --se
expect "replay record" scanner-sim re
expect "ws quic" scanner-sim record --protocol ""
expect "" scanner-sim --protocol ""
expect "--speed" scanner-sim --port 0 replay x.rec --sp
expect "--quic-url" scanner-sim record --q
expect "check" scanner-sim ch
expect "ws quic" scanner-sim check --protocol ""
expect "" scanner-sim check --timeout ""
expect "--messages" scanner-sim check --me
expect "--json" scanner-sim check --url x --j

[ "$status" = 0 ] && echo PASS
exit "$status"
