#!/usr/bin/env bash
# tools/read_version_file.cpp, the reader of maint.ini that tools/check_published.sh and tools/field.sh
# rely on: what it prints and its exit status for a version, an empty version, a file that announces none
# (the line installed programs then show), and a file it cannot read or a call it does not take. The
# encodings and shapes of maint.ini are the program's reader's, tested with it (profile_file_test); here
# only enough of them to see that the tool hands the file over whole (line ends, UTF-16).
#
#   read_version_file_test.sh
set -euo pipefail
# shellcheck source=tests/tools/test_lib.sh
source "$(dirname "$0")/test_lib.sh"
test_work "read_version_file test"
# shellcheck source=tools/host_tool.sh
source "$test_lib_root/tools/host_tool.sh"
reader=$(host_tool read_version_file)
# The line installed programs show, from their own catalogue.
unreadable=$(sed -n 's/.*kVersionFileUnreadable\[\] = "\(.*\)";$/\1/p' "$test_lib_root/src/core/update_lines.h")
[ -n "$unreadable" ] || fail "no kVersionFileUnreadable in src/core/update_lines.h"

# NAME, the file's bytes (printf %b; "utf16:" first: the rest in UTF-16 LE with its mark), what it prints
# (one line, "-" for an empty one) and its exit status.
while IFS='|' read -r name bytes printed expected_status; do
  if [[ $bytes == utf16:* ]]; then
    { printf '\xff\xfe'; printf '%b' "${bytes#utf16:}" | iconv -f UTF-8 -t UTF-16LE; } >"$work/maint.ini"
  else
    printf '%b' "$bytes" >"$work/maint.ini"
  fi
  [ "$printed" != - ] || printed=""
  [ "$printed" != UNREADABLE ] || printed=$unreadable
  status=0
  "$reader" "$work/maint.ini" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = "$expected_status" ] || fail "$name: exit $status, not $expected_status ($(cat "$work/err"))"
  # Byte for byte: an empty version is an empty line, not nothing.
  printf '%s\n' "$printed" | cmp -s - "$work/out" || fail "$name: printed '$(cat -A "$work/out")', not '$printed'"
  [ ! -s "$work/err" ] || fail "$name: said on standard error: $(cat "$work/err")"
done <<'ROWS'
a version|[GLOBAL]\nVERSION=2.1.3\n|2.1.3|0
lines ending in CR LF|[GLOBAL]\r\nVERSION=2.1.3\r\n|2.1.3|0
the last line without its end|[GLOBAL]\nVERSION=2.1.3|2.1.3|0
names in another case|[global]\nversion=2.2\n|2.2|0
in UTF-16 with its mark|utf16:[GLOBAL]\r\nVERSION=2.5\r\n|2.5|0
an empty version|[GLOBAL]\nVERSION=\n|-|0
the key in another section|[OTHER]\nVERSION=2.1\n|UNREADABLE|1
no VERSION key|[GLOBAL]\nVERSIONS=2.1\n|UNREADABLE|1
an empty file||UNREADABLE|1
ROWS

# Calls it does not take and files it cannot read: status 2, a reason on standard error, nothing printed.
mkdir "$work/folder"
while IFS='|' read -r name args said; do
  status=0
  # shellcheck disable=SC2086 # the arguments are words
  "$reader" $args >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = 2 ] || fail "$name: exit $status, not 2"
  [ ! -s "$work/out" ] || fail "$name: printed $(cat "$work/out")"
  grep -q "$said" "$work/err" || fail "$name: said '$(cat "$work/err")', not '$said'"
done <<ROWS
no file named||usage: read_version_file FILE
two files named|$work/maint.ini $work/maint.ini|usage: read_version_file FILE
a missing file|$work/missing.ini|cannot read $work/missing.ini
a folder|$work/folder|cannot read $work/folder
ROWS

finish "read_version_file test" "each maint.ini read as installed programs read it; each failure told apart"
