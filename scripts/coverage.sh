#!/usr/bin/env bash
# Line and branch coverage of src/, in figures, with gcovr:
#   host     the unit tests over src/core (gcc --coverage, with the sanitizers, build/host)
#   windows  the Windows tests and the end-to-end tests over all of src/ (MinGW --coverage, build/win64):
#            the programs run under Wine and write their .gcda files beside their objects through Wine's
#            Z: drive; MinGW's own gcov reads them.
# Both builds are the ones scripts/test.sh makes and runs (it configures them with TELEMAINT_COVERAGE=ON).
#
#   bash scripts/coverage.sh          builds both, runs their tests from zero counts, then reports
#   bash scripts/coverage.sh report   reports on what the last test run left (scripts/test.sh does this)
#
# The report: an HTML page per layer in <build>/coverage/<layer>/index.html, and one line per folder of
# src/ printed. Each folder must stay at or above its floor in tests/coverage_floors (the measured figure
# rounded down to 5 %); below it, the script fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TELEMAINT_BUILD_ROOT:-$root/build}
mode=${1:-all}

if [ "$mode" = all ]; then
  bash "$root/scripts/setup.sh"
  source "$root/scripts/loopback.sh"
  cmake --preset host -S "$root" -B "$build/host" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DTELEMAINT_COVERAGE=ON >/dev/null
  cmake --build "$build/host"
  find "$build/host" -name '*.gcda' -delete
  # The host layer's tests: those of the release tools count nothing of src/ (cmake/host.cmake).
  ctest --test-dir "$build/host" --output-on-failure --no-tests=error -LE release
  cmake --preset win64 -S "$root" -B "$build/win64" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DTELEMAINT_COVERAGE=ON \
    "${loopback[@]}" >/dev/null
  cmake --build "$build/win64"
  find "$build/win64" -name '*.gcda' -delete
  source "$root/scripts/wine_env.sh"
  on_exit "python3 $(printf %q "$root/tests/fixtures/http_fixture.py") stop $(printf %q "$build/win64")"
  "${wine_fixed_layout[@]}" ctest --test-dir "$build/win64" --output-on-failure --no-tests=error
elif [ "$mode" != report ]; then
  echo "usage: bash scripts/coverage.sh [report]" >&2
  exit 2
fi

# gcovr's figures per file, summed per folder of src/ and held to the floors.
failed=0
report() { # LAYER BUILD_DIR GCOV
  local layer=$1 dir=$2 gcov=$3 out=$build/coverage/$1
  if ! find "$dir" -name '*.gcda' -print -quit | grep -q .; then
    echo "coverage $layer: no .gcda in $dir (is it built with TELEMAINT_COVERAGE=ON and were its tests run?)"
    failed=1
    return
  fi
  rm -rf "$out"
  mkdir -p "$out"
  # Notes of objects that are no longer built (a source or a library moved) would be read as today's and
  # stop gcovr: the build's dead outputs go, and with them the notes whose object is gone.
  ninja -C "$dir" -t cleandead >/dev/null
  local notes
  while IFS= read -r notes; do
    [ -e "${notes%.gcno}.obj" ] || [ -e "${notes%.gcno}.o" ] || rm -f "$notes" "${notes%.gcno}.gcda"
  done < <(find "$dir" -name '*.gcno')
  # Throw branches are the compiler's exception edges of every call, not decisions of the program. gcovr
  # waits for ever on a worker that failed: the time limit turns that into a failure.
  timeout 900 gcovr --root "$root" --object-directory "$dir" --gcov-executable "$gcov" --filter "$root/src/" \
    --exclude-throw-branches --exclude-unreachable-branches --gcov-ignore-parse-errors -j 2 \
    --json-summary "$out/summary.json" --html-details "$out/index.html" "$dir" >/dev/null
  python3 - "$layer" "$out/summary.json" "$root/tests/coverage_floors" <<'EOF' || failed=1
import json, sys
layer, summary, floors_file = sys.argv[1:]
folders = {}
for f in json.load(open(summary))["files"]:
    parts = f["filename"].split("/")
    folder = "/".join(parts[:2]) if parts[0] == "src" and len(parts) > 2 else parts[0]
    t = folders.setdefault(folder, [0, 0, 0, 0])
    t[0] += f["line_covered"]; t[1] += f["line_total"]; t[2] += f["branch_covered"]; t[3] += f["branch_total"]
floors = {}
for line in open(floors_file):
    words = line.split("#")[0].split()
    if len(words) == 4 and words[0] == layer:
        floors[words[1]] = (float(words[2]), float(words[3]))
pct = lambda n, d: 100.0 * n / d if d else 100.0
bad = []
for folder in sorted(set(folders) | set(floors)):
    lc, lt, bc, bt = folders.get(folder, (0, 0, 0, 0))
    lines, branches = pct(lc, lt), pct(bc, bt)
    floor = floors.get(folder)
    note = "" if floor is None else " (floor %g %% / %g %%)" % floor
    print("coverage %s %-16s lines %5.1f %% (%d/%d), branches %5.1f %% (%d/%d)%s"
          % (layer, folder, lines, lc, lt, branches, bc, bt, note))
    if floor and (lt == 0 or lines < floor[0] or branches < floor[1]):
        bad.append(folder)
for folder in bad:
    print("coverage %s: %s is below its floor (tests/coverage_floors)" % (layer, folder))
sys.exit(1 if bad else 0)
EOF
  echo "coverage $layer: report in $out/index.html"
}
report host "$build/host" gcov
report windows "$build/win64" x86_64-w64-mingw32-gcov
exit $failed
