#!/usr/bin/env bash
# The manual pages as built: groff reads them without a single warning, and
# man renders each with the sections a reader looks for.
#
# usage: man_pages.sh PAGE...
set -euo pipefail
export LC_ALL=C.UTF-8

status=0
for page in "$@"; do
  name=$(basename "$page")
  # -ww: every warning; -z: check only, no output.
  warnings=$(groff -ww -z -man -t "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "FAIL: groff warns about $name:" >&2
    echo "$warnings" >&2
    status=1
  fi
  rendered=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$rendered" ]; then
    echo "FAIL: man warns about $name:" >&2
    echo "$rendered" >&2
    status=1
  fi
  text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES; do
    if ! grep -qx "$section" <<<"$text"; then
      echo "FAIL: $name has no $section section" >&2
      status=1
    fi
  done
  if grep -q '@[A-Z_]*@' "$page"; then
    echo "FAIL: $name still holds a placeholder" >&2
    status=1
  fi
done
[ "$status" = 0 ] && echo PASS
exit "$status"
