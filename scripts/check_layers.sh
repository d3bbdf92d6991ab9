#!/usr/bin/env bash
# Each folder of src/ is a layer and its own library, telemaint_<layer> (src/<layer>/CMakeLists.txt). The
# libraries' PUBLIC links are the one place the order is written: a layer may include itself and the
# layers its library links, directly or through another. An include that runs upward, or across to a
# layer it does not link, is reported with its file and line, and the check fails.
# Usage: scripts/check_layers.sh [SRC_DIR]   (default: the src/ folder beside this script's folder)
set -euo pipefail
src=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/src}

layers=()
for dir in "$src"/*/; do
  layers+=("$(basename "$dir")")
done

# The layers each library links PUBLIC: the words of its target_link_libraries call after PUBLIC, up to
# the next keyword, that name a layer's library. Comments are left out; the call may span lines.
declare -A links=()
for layer in "${layers[@]}"; do
  call=$(sed 's/#.*//' "$src/$layer/CMakeLists.txt" 2>/dev/null | tr '\n' ' ' |
         grep -oE "target_link_libraries\([[:space:]]*telemaint_$layer[[:space:]][^)]*\)" || true)
  if [ -z "$call" ]; then
    echo "check_layers: src/$layer is in no layer: src/$layer/CMakeLists.txt links no telemaint_$layer" >&2
    exit 1
  fi
  linked=""
  public=0
  for word in ${call//[()]/ }; do
    case $word in
      PUBLIC) public=1 ;;
      PRIVATE | INTERFACE) public=0 ;;
      telemaint_*) [ $public -eq 1 ] && [ -d "$src/${word#telemaint_}" ] && linked+=" ${word#telemaint_}" ;;
    esac
  done
  links[$layer]=$linked
done

# What a layer may include: itself and every layer its links reach.
may_include() {
  local reached=" $1 " queue=("$1") next
  while [ ${#queue[@]} -gt 0 ]; do
    for next in ${links[${queue[0]}]}; do
      [[ $reached == *" $next "* ]] && continue
      reached+="$next "
      queue+=("$next")
    done
    queue=("${queue[@]:1}")
  done
  echo "$reached"
}

status=0
for layer in "${layers[@]}"; do
  allowed=$(may_include "$layer")
  # Quoted includes whose path begins with a folder of src/ (after any ../): "ui/label.h", "../app/x.h".
  while IFS=: read -r file line text; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"(\.\.\/)*([^/"]+)\/.*/\2/' <<<"$text")
    [ -d "$src/$target" ] || continue
    if [[ "$allowed" != *" $target "* ]]; then
      echo "check_layers: ${file#"$src"/}:$line: $layer may not include $target (telemaint_$layer does not link it):$text" >&2
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$src/$layer" || true)
done
[ $status -eq 0 ] && echo "check_layers: every include of src/ runs downward"
exit $status
