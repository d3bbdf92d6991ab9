#!/usr/bin/env bash
# A mutation pass over the platform-free code, run by hand (not by scripts/test.sh or CI): each
# comparison of src/core (<, <=, >, >=, ==, !=, written with a blank on either side) is changed in turn
# into its neighbour (< into <=, == into !=...), which also moves a bound by one; host_tests is rebuilt
# and run, and every change that leaves it passing is printed as a survivor: a boundary no test reaches,
# or a change that means the same. The changes are made in a copy of the working tree, built in its own
# folder; the tree and its builds are never touched.
#
#   scripts/mutate_core.sh [src/core/FILE.cpp...]     (default: every src/core/*.cpp)
#
# TELEMAINT_MUTATE_DIR: where the copy and its build go (default build/mutate; the copy is made anew and
# built whole each time); TELEMAINT_MUTATE_JOBS: the build's jobs (default 2). Exits 1 when one survives.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=${TELEMAINT_MUTATE_DIR:-$root/build/mutate}
jobs=${TELEMAINT_MUTATE_JOBS:-2}
copy=$work/tree build=$work/build log=$work/log
cd "$root"
files=("$@")
[ ${#files[@]} -gt 0 ] || files=(src/core/*.cpp)

# The tree as it stands, uncommitted changes included, but none of its builds; every file dated now, so
# that nothing built from an earlier run's changes is taken as up to date.
mkdir -p "$copy"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf - | tar -xmf - -C "$copy"
cmake --preset host -S "$copy" -B "$build" >/dev/null
cmake --build "$build" -j"$jobs" --target host_tests >"$log" 2>&1 || { cat "$log"; exit 1; }
"$build/host_tests" --gtest_brief=1 >"$log" 2>&1 || { echo "host_tests fails unchanged:"; cat "$log"; exit 1; }

declare -A next=(['<']='<=' ['<=']='<' ['>']='>=' ['>=']='>' ['==']='!=' ['!=']='==')
total=0 killed=0 unbuilt=0 survivors=()
for file in "${files[@]}"; do
  cp "$root/$file" "$work/original"
  mapfile -t texts <"$work/original"
  for ((line = 1; line <= ${#texts[@]}; line++)); do
    text=${texts[line - 1]}
    code=${text%%[^:]//*} # the comment after the code (not the // of an address) is left alone
    [[ $code =~ ^[[:space:]]*(//|#) ]] && continue
    for op in '<' '<=' '>' '>=' '==' '!='; do
      count=$(grep -o " $op " <<<"$code" | wc -l || true)
      for ((n = 1; n <= count; n++)); do
        total=$((total + 1))
        sed "${line}s/ $op / ${next[$op]} /$n" "$work/original" >"$copy/$file"
        if ! cmake --build "$build" --target host_tests >"$log" 2>&1; then
          unbuilt=$((unbuilt + 1))
        elif timeout 120 "$build/host_tests" --gtest_brief=1 >"$log" 2>&1; then
          survivors+=("$file:$line: '$op' -> '${next[$op]}' (occurrence $n): ${text#"${text%%[![:space:]]*}"}")
        else
          killed=$((killed + 1))
        fi
        cp "$work/original" "$copy/$file"
      done
    done
  done
done

echo "mutate_core: $total changes, $killed caught, $unbuilt not built, ${#survivors[@]} survived"
[ ${#survivors[@]} -eq 0 ] || { printf '  %s\n' "${survivors[@]}"; exit 1; }
