#!/bin/sh
# Fails when a folder includes a header of a layer it may not use. Every
# library shares one include root, so only this check keeps a lower layer
# from including a higher one's headers.
# Usage: check_layers.sh PROJECT_DIR
set -eu
root=${1:?usage: check_layers.sh PROJECT_DIR}
status=0
# The first parts of include paths that name a layer: the program's, and the
# simulator, which nothing of the program may include.
layers="common tui feed transport ui app sim"

# check FOLDER ALLOWED: FOLDER's quoted includes start only with the ALLOWED
# parts; a part such as sim/recording allows just that folder of a layer.
check() {
  folder=$1
  allowed=$2
  # A renamed folder must not pass by having nothing to search.
  if [ ! -d "$root/$folder" ]; then
    echo "no layer folder $root/$folder" >&2
    status=1
    return
  fi
  for other in $layers; do
    case " $allowed " in *" $other "*) continue ;; esac
    hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$other/" "$root/$folder" || true)
    for part in $allowed; do
      case $part in "$other"/*) hits=$(printf '%s\n' "$hits" | grep -v "\"$part/" || true) ;; esac
    done
    if [ -n "$hits" ]; then
      printf '%s may not include %s:\n%s\n' "$folder" "$other" "$hits" >&2
      status=1
    fi
  done
}

check src/common "common"
check src/tui "tui common"
check src/feed "feed common"
check src/transport "transport feed common"
check src/ui "ui tui feed common"
check src/app "app transport ui tui feed common"
# The simulator serves, records and checks the feed: it may use every program
# layer but the screen's. The recording library is built without the network
# libraries, for the fuzz build too: the common layer only.
check sim "sim transport feed common"
check sim/recording "sim/recording common"
exit $status
