#!/usr/bin/env bash
# The check that configure makes of the built-in addresses (cmake/built_in_addresses.cmake, with the
# checker it builds), run on every line of tests/addresses.txt: a good address passes, a bad one stops
# configuring with the variable's name and the reason.
#
#   check_address_test.sh CMAKE SOURCE_DIR WORK_DIR
set -euo pipefail
source "$(dirname "$0")/test_lib.sh"
cmake=$1 source=$2 work=$3
mkdir -p "$work"
cat >"$work/require.cmake" <<'CMAKE'
include(${SOURCE}/cmake/built_in_addresses.cmake)
telemaint_host_tool(check_address ${WORK} checker)
set(TELEMAINT_ADDRESS "${VALUE}")
telemaint_require_address(${checker} TELEMAINT_ADDRESS ${KIND})
CMAKE

lines=0
while read -r kind verdict raw words; do
  case $kind in '' | '#'*) continue ;; esac
  lines=$((lines + 1))
  printf -v value '%b' "$raw"
  if "$cmake" -DSOURCE="$source" -DWORK="$work" -DKIND="$kind" "-DVALUE=$value" -P "$work/require.cmake" \
    >"$work/out" 2>&1; then
    [ "$verdict" = good ] || fail "$kind $raw: accepted"
  elif [ "$verdict" = good ]; then
    fail "$kind $raw: refused: $(cat "$work/out")"
  else
    # CMake breaks a long message into lines.
    said=$(tr -s ' \n' '  ' <"$work/out")
    [[ $said == *"TELEMAINT_ADDRESS: "*"$words"* ]] || fail "$kind $raw: refused without \"TELEMAINT_ADDRESS: ... $words\": $said"
  fi
done <"$source/tests/addresses.txt"
[ "$lines" -gt 50 ] || fail "only $lines lines read from tests/addresses.txt"

# The checker as tools/release.sh calls it: several pairs at once, each refusal named; wrong calls exit 2.
checker=$work/check_address
status=0
"$checker" update-url http://h/maint/ site-url https://h/ support-host h 2>"$work/out" || status=$?
[ "$status" = 0 ] && [ ! -s "$work/out" ] || fail "three good addresses: exit $status, $(cat "$work/out")"
status=0
"$checker" update-url http://h:0/maint/ site-url https://h/ support-host 'a;b' 2>"$work/out" || status=$?
[ "$status" = 1 ] && [ "$(grep -c . "$work/out")" = 2 ] && grep -q '^update-url "http://h:0/maint/": .*port' "$work/out" &&
  grep -q '^support-host "a;b": ' "$work/out" || fail "two bad addresses of three: exit $status, $(cat "$work/out")"
for args in "" "update-url" "update-url http://h/maint/ site-url" "web-url http://h/"; do
  status=0
  # shellcheck disable=SC2086 # the words are the arguments
  "$checker" $args 2>/dev/null || status=$?
  [ "$status" = 2 ] || fail "check_address $args: exit $status, not 2"
done

finish "configure's address check" "$lines addresses judged as tests/addresses.txt says"
