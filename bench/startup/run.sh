#!/usr/bin/env bash
# Start-up benchmark: how long Telemaintenance.exe takes until its main window (600x450 client area) is
# visible, and until that window answers a message, against a bare window program of the same client
# size built with the same toolchain and build type and started under the same Wine in the same run;
# and the size of the stripped 32-bit product against its budget.
#   bash bench/startup/run.sh
# TELEMAINT_BUILD_ROOT chooses the build folder (default build/); RUNS the starts of each program (31);
# BENCH_BUILD_TYPE the build type of both programs (MinSizeRel, the release build).
# Reports figures only: nothing here passes or fails on a time.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${TELEMAINT_BUILD_ROOT:-$root/build}
runs=${RUNS:-31}
build_type=${BENCH_BUILD_TYPE:-MinSizeRel}
budget=$((512 * 1024))
bash "$root/scripts/setup.sh"

# This machine runs no 32-bit code: the x86_64 build of the product stands for it, built as a release.
bench_build="$build/bench-startup-$build_type"
echo "=== win64 ($build_type): the program and the benchmark programs"
cmake --preset bench -S "$root" -B "$bench_build" -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
cmake --build "$bench_build" -j2 --target minimal_window startup_timer
have_product=1
cmake --build "$bench_build" -j2 --target Telemaintenance || have_product=0

echo "=== win32: the product"
product32=""
if cmake --preset win32 -S "$root" -B "$build/win32" >/dev/null &&
   cmake --build "$build/win32" -j2 --target Telemaintenance; then
  product32="$build/win32/Telemaintenance.exe"
fi

# Each program in a folder of its own: the program reads and writes files beside itself.
run_dir="$build/bench-startup"
rm -rf "$run_dir"
mkdir -p "$run_dir/minimal" "$run_dir/product"
cp "$bench_build/bench/minimal_window.exe" "$run_dir/minimal/"
targets=("$run_dir/minimal/minimal_window.exe")
if ((have_product)); then
  cp "$bench_build/Telemaintenance.exe" "$run_dir/product/"
  targets+=("$run_dir/product/Telemaintenance.exe")
else
  echo "warning: Telemaintenance.exe (win64) does not build; measuring the minimal program alone" >&2
fi

source "$root/scripts/wine_env.sh"
win_targets=()
for t in "${targets[@]}"; do win_targets+=("$(winepath -w "$t")"); done

echo "=== start-up under Wine: $runs starts of each, taking turns"
out="$run_dir/results.txt"
wine "$bench_build/bench/startup_timer.exe" "$runs" "${win_targets[@]}" | tr -d '\r' | tee "$out"

median() { awk -v n="$1" -v col="$2" '$1 == "median" && $2 == n { print $col }' "$out"; }
min_shown=$(median minimal_window.exe 3)
min_resp=$(median minimal_window.exe 4)

echo
echo "=== summary"
printf '%-28s %12s %12s\n' "median over $runs starts" "shown (ms)" "answers (ms)"
printf '%-28s %12s %12s\n' "minimal_window.exe" "$min_shown" "$min_resp"
if ((have_product)); then
  prod_shown=$(median Telemaintenance.exe 3)
  prod_resp=$(median Telemaintenance.exe 4)
  printf '%-28s %12s %12s\n' "Telemaintenance.exe" "$prod_shown" "$prod_resp"
  printf '%-28s %12s %12s\n' "ratio Telemaintenance/min" \
    "$(awk -v a="$prod_shown" -v b="$min_shown" 'BEGIN { printf "%.2f", a / b }')" \
    "$(awk -v a="$prod_resp" -v b="$min_resp" 'BEGIN { printf "%.2f", a / b }')"
  # The two programs start in turns, so each round's pair saw about the same load of the machine; the
  # median of the rounds' ratios is steadier than the ratio of the medians where the machine is shared.
  paired() {
    awk -v col="$1" '$1 == "run" { t[$2 "," $3] = $col }
      END { for (k in t) { split(k, p, ",")
                           if (p[2] == "Telemaintenance.exe") print t[k] / t[p[1] ",minimal_window.exe"] } }' "$out" |
      sort -g | awk -v q="$2" '{ r[NR] = $1 }
        END { x = 1 + (NR - 1) * q; i = int(x); f = x - i  # linear between the closest ranks
              printf "%.2f", i < NR ? r[i] + f * (r[i + 1] - r[i]) : r[NR] }'
  }
  printf '%-28s %12s %12s\n' "median of the rounds' ratios" "$(paired 5 0.5)" "$(paired 8 0.5)"
  # The spread, so that one quiet moment does not make the figure.
  printf '%-28s %12s %12s\n' "  their quartiles" "$(paired 5 0.25)-$(paired 5 0.75)" \
    "$(paired 8 0.25)-$(paired 8 0.75)"
fi
if [ -n "$product32" ]; then
  stripped="$run_dir/Telemaintenance-i686-stripped.exe"
  cp "$product32" "$stripped"
  i686-w64-mingw32-strip "$stripped"
  size=$(stat -c %s "$stripped")
  awk -v s="$size" -v b="$budget" 'BEGIN {
    printf "stripped i686 Telemaintenance.exe: %d bytes (%.1f KiB) of a %d KiB budget: ratio %.2f\n",
           s, s / 1024, b / 1024, s / b }'
else
  echo "stripped i686 Telemaintenance.exe: not built"
fi
