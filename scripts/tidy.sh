#!/usr/bin/env bash
# clang-tidy over every source of src/ and the headers they include, with the checks of .clang-tidy, as
# the x86_64 Windows build compiles them: from its compile_commands.json, which configuring writes (no
# build is needed). Ends with status 1 on any finding, naming each.
#
#   scripts/tidy.sh [BUILD_DIR [REGEX]]   (default build/win64, configured with the win64 preset; REGEX
#                                         keeps only the sources whose path it matches, e.g. src/core/)
# TIDY_JOBS sets how many files are checked at once (default: the machine's cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$root/build/win64}
[ -f "$build_dir/compile_commands.json" ] ||
  { echo "tidy: no $build_dir/compile_commands.json (configure with cmake --preset win64 first)" >&2; exit 2; }
# The compiler of the build, as its commands name it.
cxx=$(python3 -c 'import json, shlex, sys
print(shlex.split(json.load(open(sys.argv[1]))[0]["command"])[0])' "$build_dir/compile_commands.json")
target=$("$cxx" -dumpmachine)

# The commands are MinGW g++'s: clang must parse for the same target and take the same C++ library and
# Windows headers, which the compiler names itself. Its own folder (intrinsics, include-fixed) is GCC's
# alone: clang brings its own, hence -nostdlibinc rather than -nostdinc.
args=(-extra-arg-before=--target="$target" -extra-arg=-nostdlibinc)
gcc_dir=$(dirname "$("$cxx" -print-libgcc-file-name)")
while read -r dir; do
  dir=$(realpath "$dir")
  [[ "$dir" == "$gcc_dir"/include || "$dir" == "$gcc_dir"/include-fixed ]] && continue
  args+=(-extra-arg=-isystem"$dir")
done < <("$cxx" -E -x c++ -v - </dev/null 2>&1 | sed -n '/^#include <...> search starts here:/,/^End of search list/{s/^ //p}')

log=$build_dir/tidy.log
# run-clang-tidy prints each file's findings in one piece; its status is 1 when any file has one.
status=0
# One regex for run-clang-tidy: under src/, and matching REGEX when given.
src_regex="$(sed 's/[][\\.*^$+?(){}|]/\\&/g' <<<"$root")/src/"
src_regex="^${2:+(?=.*$2)}$src_regex"
run-clang-tidy -quiet -j "${TIDY_JOBS:-$(nproc)}" -p "$build_dir" "${args[@]}" "$src_regex" >"$log" 2>&1 || status=$?
findings=$(sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '^[^ ].*:[0-9]+:[0-9]+: (error|warning): ' | sort -u || true)
files=$(grep -c '^clang-tidy' <(sed 's/\x1b\[[0-9;]*m//g' "$log") || true)
if [ "$files" -eq 0 ]; then
  echo "tidy: no source of src/ was checked (whole output: $log)"
  exit 1
fi
if [ "$status" -ne 0 ] || [ -n "$findings" ]; then
  if [ -n "$findings" ]; then
    echo "$findings"
    echo "tidy: $(wc -l <<<"$findings") finding(s) in $files files of src/ (whole output: $log)"
  else
    sed 's/\x1b\[[0-9;]*m//g' "$log" | tail -20
    echo "tidy: clang-tidy failed without a finding (whole output: $log)"
  fi
  exit 1
fi
echo "tidy: no finding in $files files of src/ and their headers"
