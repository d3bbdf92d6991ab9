#!/usr/bin/env bash
# Builds every configuration and runs every test layer:
#   host (unit tests with sanitizers, fuzz targets), win32 (the product, built only),
#   win64 (Windows tests and end-to-end tests under Wine and Xvfb).
# TELEMAINT_BUILD_ROOT chooses the build folder (default build/); FUZZ_SECONDS bounds each fuzz target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TELEMAINT_BUILD_ROOT:-$root/build}
bash "$root/scripts/setup.sh"

layers_run=()
step() { echo; echo "=== $*"; }

step "host: unit tests"
cmake --preset host -S "$root" -B "$build/host" -DTELEMAINT_WERROR=ON >/dev/null
cmake --build "$build/host"
ctest --test-dir "$build/host" --output-on-failure --no-tests=error
layers_run+=(host)

step "host: fuzz targets"
CC=clang CXX=clang++ cmake -S "$root" -B "$build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTELEMAINT_SANITIZE=ON -DTELEMAINT_WERROR=ON >/dev/null
cmake --build "$build/fuzz"
fuzzers=$(find "$build/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort)
for f in $fuzzers; do
  name=$(basename "$f")
  mkdir -p "$build/fuzz/corpus-$name"
  seeds="$root/tests/fuzz/seeds/$name"
  [ -d "$seeds" ] || seeds=""
  "$f" -max_total_time="${FUZZ_SECONDS:-60}" -max_len=4096 "$build/fuzz/corpus-$name" $seeds
done
[ -n "$fuzzers" ] && layers_run+=(fuzz)

step "win32: the product"
cmake --preset win32 -S "$root" -B "$build/win32" -DTELEMAINT_WERROR=ON >/dev/null
cmake --build "$build/win32"
header=$(i686-w64-mingw32-objdump -p "$build/win32/Telemaintenance.exe")
grep -q "^Magic.*010b" <<<"$header" || { echo "Telemaintenance.exe is not PE32"; exit 1; }
grep -q "^Subsystem.*(Windows GUI)" <<<"$header" || { echo "Telemaintenance.exe is not a GUI program"; exit 1; }
echo "Telemaintenance.exe: PE32 GUI, $(stat -c %s "$build/win32/Telemaintenance.exe") bytes"
# Imported at load time: only DLLs that Windows always takes from its own directory (Known DLLs, and
# comctl32 through the manifest). Windows looks for any other beside the program first, where a planted
# copy would run before the program does: those are loaded by full path when needed (src/win/system_dll.h).
allowed=" kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll shlwapi.dll ole32.dll oleaut32.dll ws2_32.dll msvcrt.dll comctl32.dll "
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$header" | tr 'A-Z' 'a-z')
[ -n "$imports" ] || { echo "Telemaintenance.exe: no import table found"; exit 1; }
for dll in $imports; do
  [[ "$allowed" == *" $dll "* ]] || { echo "Telemaintenance.exe imports $dll at load time"; exit 1; }
done
echo "Telemaintenance.exe imports only system DLLs:" $imports
layers_run+=(win32)

step "win64: Windows tests and end-to-end tests under Wine"
cmake --preset win64 -S "$root" -B "$build/win64" -DTELEMAINT_WERROR=ON \
  -DTELEMAINT_UPDATE_BASE_URL="http://127.0.0.1:${TELEMAINT_HTTP_PORT:-18080}/maint/" \
  -DTELEMAINT_SUPPORT_HOST=127.0.0.1 -DTELEMAINT_VENDOR_SITE_URL="http://127.0.0.1:${TELEMAINT_HTTP_PORT:-18080}/" \
  >/dev/null
cmake --build "$build/win64"
source "$root/scripts/wine_env.sh"
ctest --test-dir "$build/win64" --output-on-failure --no-tests=error
layers_run+=(windows)

echo
echo "layers run: ${layers_run[*]}"
