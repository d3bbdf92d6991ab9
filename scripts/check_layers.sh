#!/usr/bin/env bash
# Each folder of src/ is a layer that may include only itself and the layers below it; the libraries
# (src/*/CMakeLists.txt) link in the same order. An include that runs upward, or across between the two
# layers side by side, is reported with its file and line, and the check fails.
# Usage: scripts/check_layers.sh [SRC_DIR]   (default: the src/ folder beside this script's folder)
set -euo pipefail
src=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/src}

# The order, and the one place it is written: each layer and the layers it may include.
declare -A may_include=(
  [core]="core"
  [win]="core win"
  [ui]="core win ui"
  [maintenance]="core win ui maintenance"
  [update]="core win ui update"
  [app]="core win ui maintenance update app"
)

status=0
for dir in "$src"/*/; do
  layer=$(basename "$dir")
  if [ -z "${may_include[$layer]+set}" ]; then
    echo "check_layers: src/$layer is in no layer: give it its place in scripts/check_layers.sh" >&2
    status=1
    continue
  fi
  # Quoted includes whose path begins with a folder of src/ (after any ../): "ui/label.h", "../app/x.h".
  while IFS=: read -r file line text; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"(\.\.\/)*([^/"]+)\/.*/\2/' <<<"$text")
    [ -d "$src/$target" ] || continue
    if [[ " ${may_include[$layer]} " != *" $target "* ]]; then
      echo "check_layers: ${file#"$src"/}:$line: $layer may not include $target:$text" >&2
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$dir" || true)
done
[ $status -eq 0 ] && echo "check_layers: every include of src/ runs downward"
exit $status
