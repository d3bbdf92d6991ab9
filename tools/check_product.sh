#!/usr/bin/env bash
# Checks a built Telemaintenance.exe as it may ship:
#   - a PE32 (32-bit) executable for the Windows GUI subsystem;
#   - within the size budget (512 KiB; it grows by a few KiB when signed);
#   - importing at load time only DLLs that Windows always takes from its own directory (Known DLLs, and
#     comctl32 through the manifest), those of src/win/load_time_dlls.txt. Windows looks for any other
#     beside the program first, where a planted copy would run before the program does: those are
#     loaded by full path when needed (src/win/system_dll.h).
#
#   tools/check_product.sh EXE
# Used by scripts/test.sh and tools/release.sh. Prints one line on success; on failure says why and ends
# with status 1.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: tools/check_product.sh EXE" >&2; exit 2; }
exe=$1
name=$(basename "$exe")
budget=$((512 * 1024))

fail() { echo "$name: $*" >&2; exit 1; }
# One name a line, without ".dll"; the build takes what it links from the same list.
list=$(dirname "$0")/../src/win/load_time_dlls.txt
[ -f "$list" ] || fail "no list of the DLLs it may import: $list"
allowed=" $(grep -v '^#' "$list" | sed 's/$/.dll/' | paste -sd' ') "
[ -f "$exe" ] || fail "no such file"
header=$(i686-w64-mingw32-objdump -p "$exe" 2>/dev/null) || fail "not a PE executable"
grep -q "^Magic.*010b" <<<"$header" || fail "not PE32 (32-bit)"
grep -q "^Subsystem.*(Windows GUI)" <<<"$header" || fail "not a Windows GUI program"
size=$(stat -c %s "$exe")
[ "$size" -le "$budget" ] || fail "$size bytes, over the budget of $budget"
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$header" | tr 'A-Z' 'a-z')
[ -n "$imports" ] || fail "no import table found"
for dll in $imports; do
  [[ "$allowed" == *" $dll "* ]] || fail "imports $dll at load time"
done
echo "$name: PE32 GUI, $size bytes (budget $budget), imports only system DLLs:" $imports
