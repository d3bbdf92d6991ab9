#!/usr/bin/env bash
# Builds every configuration and runs every test layer:
#   host (unit tests with sanitizers, fuzz targets), win32 (the product, built and checked),
#   reproducible (the product from two folders, byte for byte), release (the unit tests of
#   tools/release_data.py, tools/release.sh and its refusals, tools/check_published.sh against a web server
#   of its own, tools/verify_signature.sh within its bound),
#   win64 (Windows tests and end-to-end tests under Wine and Xvfb), tidy (clang-tidy over src/),
#   win32-run (the same tests built for i686, the product among them, under Wine 32 in an isolated
#   root: scripts/win32_root.sh; needs root, and a few minutes the first time on a machine).
# The host and win64 builds count coverage: after the windows layer, scripts/coverage.sh prints one line
# per folder of src/ and holds each to its floor (tests/coverage_floors).
# TELEMAINT_BUILD_ROOT chooses the build folder (default build/); FUZZ_SECONDS bounds each fuzz target
# (they run side by side, one a core);
# TELEMAINT_HTTP_PORT the loopback port of the update tests' web server (and the next one; default: the
# win64 preset's);
# TELEMAINT_WIN32_RUN=0 leaves the win32-run layer out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TELEMAINT_BUILD_ROOT:-$root/build}
bash "$root/scripts/setup.sh"

win32_run=${TELEMAINT_WIN32_RUN:-1}
if [ "$win32_run" != 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "test: the win32-run layer needs root (debootstrap, chroot, mount, binfmt_misc);" \
      "TELEMAINT_WIN32_RUN=0 leaves it out" >&2
    exit 1
  fi
  # The first time on a machine, making the root takes minutes, mostly waiting for the mirror: it goes
  # on while the other layers run.
  source "$root/scripts/win32_root.sh"
  win32_root_prepare_in_background
fi

layers_run=()
layer_times=()
step_name="" step_start=$SECONDS
# step NAME TITLE: a layer begins (the previous one's time is kept for the summary).
step() {
  [ -n "$step_name" ] && layer_times+=("$step_name $((SECONDS - step_start))s")
  step_name=$1 step_start=$SECONDS
  [ $# -gt 1 ] && { echo; echo "=== $2"; }
  return 0
}
# The tests of both Windows builds use loopback addresses.
source "$root/scripts/loopback.sh"

step host "host: unit tests"
# An include that runs upward between the folders of src/ fails before anything is built.
"$root/scripts/check_layers.sh" "$root/src"
# --- coverage: host and win64 are built with gcov counts (scripts/coverage.sh), each run from zero
cmake --preset host -S "$root" -B "$build/host" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DTELEMAINT_COVERAGE=ON >/dev/null
cmake --build "$build/host"
find "$build/host" -name '*.gcda' -delete
# --- end coverage
# The tests of the tools that releases need are the release layer's (cmake/host.cmake).
ctest --test-dir "$build/host" --output-on-failure --no-tests=error -LE release
layers_run+=(host)

step fuzz "host: fuzz targets"
# --- fuzz (coverage-guided: the platform-free code is instrumented for libFuzzer, cmake/host.cmake)
cmake --preset fuzz -S "$root" -B "$build/fuzz" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
fuzz_sources=$(find "$root/tests/fuzz" -maxdepth 1 -name 'fuzz_*.cpp' | sort)
cmake --build "$build/fuzz" --target $(for s in $fuzz_sources; do basename "$s" .cpp; done)
# Each target's options (-max_len to fit its input) stand on its source's "// fuzz options:" line, and
# the coverage it must reach in tests/fuzz/floors (a target that falls below sees less than it did).
# fuzz_one SOURCE: runs one target for its time, its output in its log.
fuzz_one() {
  local src=$1 name seeds options
  name=$(basename "$src" .cpp)
  mkdir -p "$build/fuzz/corpus-$name"
  seeds="$root/tests/fuzz/seeds/$name"
  [ -d "$seeds" ] || seeds=""
  options=$(sed -n 's|^// fuzz options: ||p' "$src")
  # shellcheck disable=SC2086
  "$build/fuzz/$name" -max_total_time="${FUZZ_SECONDS:-60}" $options "$build/fuzz/corpus-$name" $seeds \
    >"$build/fuzz/$name.log" 2>&1
}
export -f fuzz_one
export build root
# Each target runs on one core for its whole time: as many at once as there are cores.
fuzz_status=0
printf '%s\0' $fuzz_sources | xargs -0 -P "$(nproc)" -I{} bash -c 'fuzz_one "$1"' _ {} || fuzz_status=$?
for src in $fuzz_sources; do
  name=$(basename "$src" .cpp)
  if ! grep -qE '^#[0-9]+.*DONE' "$build/fuzz/$name.log"; then
    # A crash, a leak, a time-out: what the fuzzer said, and the input it saved.
    tail -n 80 "$build/fuzz/$name.log"
    echo "fuzz $name: the target failed (its whole output: $build/fuzz/$name.log)"
    exit 1
  fi
  last=$(grep -E '^#[0-9]+.*cov: [0-9]+' "$build/fuzz/$name.log" | tail -1)
  cov=$(sed -nE 's/.*cov: ([0-9]+).*/\1/p' <<<"$last")
  ft=$(sed -nE 's/.*ft: ([0-9]+).*/\1/p' <<<"$last")
  floor=$(awk -v t="$name" '$1 == t { print $2 }' "$root/tests/fuzz/floors")
  echo "fuzz $name: cov ${cov:-?} ft ${ft:-?} (floor ${floor:-none})"
  if [ -n "$floor" ] && [ "${cov:-0}" -lt "$floor" ]; then
    echo "fuzz $name: coverage $cov is below its floor $floor (tests/fuzz/floors)"
    exit 1
  fi
done
[ "$fuzz_status" = 0 ] || { echo "fuzz: a target ended in failure (exit $fuzz_status)"; exit 1; }
[ -n "$fuzz_sources" ] && layers_run+=(fuzz)
# --- end fuzz

step win32 "win32: the product"
cmake --preset win32 -S "$root" -B "$build/win32" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$build/win32"
# PE32 GUI, within its size budget, importing only DLLs that Windows always takes from its own directory.
"$root/tools/check_product.sh" "$build/win32/Telemaintenance.exe"
layers_run+=(win32)

# --- the release: the same bytes from two folders, and tools/release.sh with a test certificate
step reproducible "reproducible: the product built in two folders, compared"
bash "$root/scripts/reproducible_test.sh"
layers_run+=(reproducible)

step release "release: tools/release_data.py (unit tests), tools/release.sh (two releases, each kind of key, a time stamp, each refusal) and tools/check_published.sh"
# The tools' tests first (cmake/host.cmake registers them): the release data's take a second and name
# the function that fails.
ctest --test-dir "$build/host" --output-on-failure --no-tests=error -L release
bash "$root/scripts/release_test.sh"
layers_run+=(release)

step windows "win64: Windows tests and end-to-end tests under Wine"
# --- coverage
cmake --preset win64 -S "$root" -B "$build/win64" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DTELEMAINT_COVERAGE=ON \
  "${loopback[@]}" >/dev/null
cmake --build "$build/win64"
find "$build/win64" -name '*.gcda' -delete
# --- end coverage
if [ "$win32_run" != 0 ]; then
  # The tests' own i686 build; build/win32 stays the product's. Its build type is the product's, so
  # that the end-to-end tests drive the code as shipped. Its web servers and support address are its
  # own (scripts/loopback.sh): its tests run beside the win64 build's, below.
  cmake --preset win32-tests -S "$root" -B "$build/win32-tests" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    "${loopback32[@]}" -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/win32_wine.sh" >/dev/null
  cmake --build "$build/win32-tests"
  header=$(i686-w64-mingw32-objdump -p "$build/win32-tests/Telemaintenance.exe")
  grep -q "^Magic.*010b" <<<"$header" || { echo "the tested Telemaintenance.exe is not PE32"; exit 1; }
fi
# clang-tidy needs only the compile commands that configure wrote. It runs on one core beside the tests,
# which spend most of their time waiting on Wine, timers and windows; its layer below collects it.
TIDY_JOBS=${TIDY_JOBS:-1} nice -n 10 bash "$root/scripts/tidy.sh" "$build/win64" >"$build/tidy-layer.log" 2>&1 &
tidy_pid=$!
on_exit "kill $tidy_pid 2>/dev/null || true"
source "$root/scripts/wine_env.sh"
if [ "$win32_run" != 0 ]; then
  win32_root_wait_prepared
  # The i686 tests under Wine 32, beside the win64 tests: mostly both wait (on Wine, timers, windows),
  # each on a display, a wineserver, web servers and a support address of its own. Its layer below
  # collects it. The root's clean-up is this subshell's own.
  win32_log=$build/win32-run-layer.log
  (
    set -euo pipefail
    telemaint_exit_commands=()
    telemaint_virtual_display "$build/win32-tests"
    # The build folder has the same path inside the root, and so have the end-to-end tests' application
    # folders, made under it.
    win32_root_enter "$build"
    mkdir -p "$build/win32-tests/tmp"
    on_exit "python3 $(printf %q "$root/tests/fixtures/http_fixture.py") stop $(printf %q "$build/win32-tests")"
    TMPDIR="$build/win32-tests/tmp" ctest --test-dir "$build/win32-tests" --output-on-failure --no-tests=error 9>&-
    # What the end-to-end tests did with the 32-bit program, from their output.
    grep -ho "e2e: .*" "$build/win32-tests/Testing/Temporary/LastTest.log" || true
  ) >"$win32_log" 2>&1 &
  win32_pid=$!
  # Its clean-up (the root's mounts and wineserver) is done before the script's own goes on.
  on_exit "kill $win32_pid 2>/dev/null; wait $win32_pid 2>/dev/null || true"
fi
# The web servers of the update tests, should CTest end before its clean-up fixture.
on_exit "python3 $(printf %q "$root/tests/fixtures/http_fixture.py") stop $(printf %q "$build/win64")"
win64_status=0
"${wine_fixed_layout[@]}" ctest --test-dir "$build/win64" --output-on-failure --no-tests=error || win64_status=$?
if [ "$win64_status" != 0 ]; then
  # What the i686 tests beside found too, before the run ends.
  if [ "$win32_run" != 0 ]; then wait "$win32_pid" || true; cat "$win32_log"; fi
  exit 1
fi
# --- coverage: one line per folder of src/, each held to its floor
echo
echo "=== coverage of src/ by the host and windows layers"
bash "$root/scripts/coverage.sh" report
# --- end coverage
layers_run+=(windows)

step tidy "tidy: clang-tidy over src/ as the win64 build compiles it"
tidy_status=0
wait "$tidy_pid" || tidy_status=$?
cat "$build/tidy-layer.log"
[ "$tidy_status" = 0 ]
layers_run+=(tidy)

if [ "$win32_run" != 0 ]; then
  step win32-run "win32-run: the i686 build of the product and the Windows tests under Wine 32 (run beside win64's)"
  win32_status=0
  wait "$win32_pid" || win32_status=$?
  cat "$win32_log"
  [ "$win32_status" = 0 ] || { echo "win32-run: the i686 tests failed (exit $win32_status)"; exit 1; }
  layers_run+=(win32-run)
fi
step done

echo
echo "layer times: ${layer_times[*]}"
echo "layers run: ${layers_run[*]}"
