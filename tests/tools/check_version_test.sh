#!/usr/bin/env bash
# The check that configure makes of TELEMAINT_VERSION (cmake/version.cmake, with the checker it builds
# from the program's own reading of a version number): the four numbers of a good version, and the
# variable's name with the rule for a bad one, where the rule's every bound is reached.
#
#   check_version_test.sh CMAKE SOURCE_DIR WORK_DIR
set -euo pipefail
source "$(dirname "$0")/test_lib.sh"
cmake=$1 source=$2 work=$3
mkdir -p "$work"
cat >"$work/version.cmake" <<'CMAKE'
include(${SOURCE}/cmake/version.cmake)
set(TELEMAINT_VERSION "${VALUE}")
telemaint_version_numbers(${WORK} TELEMAINT_VERSION numbers)
message(NOTICE "numbers ${numbers}")
CMAKE

# VALUE (printf %b) and its four numbers, or "bad".
while read -r raw expected; do
  printf -v value '%b' "$raw"
  if "$cmake" -DSOURCE="$source" -DWORK="$work" "-DVALUE=$value" -P "$work/version.cmake" >"$work/out" 2>&1; then
    grep -qx "numbers $expected" "$work/out" || fail "$raw: $(cat "$work/out"), not $expected"
  else
    said=$(tr -s ' \n' '  ' <"$work/out")
    [ "$expected" = bad ] && [[ $said == *"TELEMAINT_VERSION \"$value\" must be one to four numbers"*"at most 65535"* ]] ||
      fail "$raw: refused: $said"
  fi
done <<'ROWS'
2                         2.0.0.0
2.1                       2.1.0.0
2.1.3                     2.1.3.0
0.0.0.7                   0.0.0.7
65535.65535.65535.65535   65535.65535.65535.65535
2.65536                   bad
2.100000                  bad
02.1                      bad
2.01                      bad
2.1.0.0.0                 bad
2.                        bad
.2                        bad
2..1                      bad
2.1-beta                  bad
+2.1                      bad
2;1                       bad
2\x201                    bad
\xd9\xa2.1                bad
ROWS

# TELEMAINT_MIN_UPDATE_VERSION against TELEMAINT_VERSION, ordered as the program orders versions: the
# floor is at most the product's own version, and is a version number; empty, there is none.
cat >"$work/floor.cmake" <<'CMAKE'
include(${SOURCE}/cmake/version.cmake)
set(TELEMAINT_VERSION "${VERSION}")
set(TELEMAINT_MIN_UPDATE_VERSION "${FLOOR}")
telemaint_version_floor(${WORK} TELEMAINT_MIN_UPDATE_VERSION TELEMAINT_VERSION)
CMAKE
while read -r floor version expected; do
  [ "$floor" != - ] || floor=""
  if "$cmake" -DSOURCE="$source" -DWORK="$work" "-DFLOOR=$floor" "-DVERSION=$version" -P "$work/floor.cmake" \
    >"$work/out" 2>&1; then
    [ "$expected" = ok ] || fail "floor $floor, version $version: accepted"
  else
    said=$(tr -s ' \n' '  ' <"$work/out")
    case $expected in
      above) [[ $said == *"TELEMAINT_MIN_UPDATE_VERSION \"$floor\" is above TELEMAINT_VERSION"* ]] ;;
      bad) [[ $said == *"TELEMAINT_MIN_UPDATE_VERSION: the floor \"$floor\" is not a version number"* ]] ;;
      *) false ;;
    esac || fail "floor $floor, version $version: refused: $said"
  fi
done <<'ROWS'
-        2.0    ok
2.3      2.3    ok
2.3      2.3.1  ok
2.9      2.10   ok
2.10     2.9    above
2.3.0.1  2.3    above
2.x      2.3    bad
ROWS

status=0
"$work/check_version" 2>/dev/null || status=$?
[ "$status" = 2 ] || fail "check_version without a version: exit $status, not 2"

finish "configure's version check" "every row read and ordered as the program reads and orders it"
