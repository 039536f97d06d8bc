#!/bin/sh
# Fails when a source folder includes a header of a layer it may not use.
# Every library shares one include root, so only this check keeps a lower
# layer from including a higher one's headers.
# Usage: check_layers.sh SRC_DIR
set -eu
src=${1:?usage: check_layers.sh SRC_DIR}
status=0

check() {
  layer=$1
  allowed="$layer $2"
  # A renamed folder must not pass by having nothing to search.
  if [ ! -d "$src/$layer" ]; then
    echo "no layer folder $src/$layer" >&2
    status=1
    return
  fi
  # Every quoted include whose first path part names a layer folder.
  for other in common tui feed transport ui app; do
    case " $allowed " in *" $other "*) continue ;; esac
    if hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$other/" "$src/$layer"); then
      printf '%s may not include %s:\n%s\n' "$layer" "$other" "$hits" >&2
      status=1
    fi
  done
}

check common ""
check tui "common"
check feed "common"
check transport "feed common"
check ui "tui feed common"
check app "transport ui tui feed common"
exit $status
