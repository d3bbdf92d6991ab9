#!/usr/bin/env bash
# Builds the i686 Telemaintenance.exe twice from copies of this tree, in two folders of different depth,
# one after the other, under another time zone, locale, umask and user name, with one test certificate,
# and compares the bytes. The certificate is the only input of the product outside the sources: without
# one each build folder makes its own development certificate (cmake/windows.cmake).
#
#   TELEMAINT_REPRO_CONFIGS   what is compared (default "release Debug"): a preset of CMakePresets.json,
#                             or a build type with the i686 toolchain file ("None" for no build type);
#                             "win32 release None Debug Release RelWithDebInfo MinSizeRel" tries them all
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
configs=${TELEMAINT_REPRO_CONFIGS:-release Debug}

work=$(mktemp -d "${TMPDIR:-/tmp}/telemaint-repro.XXXXXX")
trap 'rm -rf "$work"' EXIT
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -subj "/CN=Telemaintenance reproducibility test" \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null

# The working tree as it is (committed or not), without build folders.
copy_tree() {
  mkdir -p "$1"
  if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
      tar --null -T - -cf -) | tar -xf - -C "$1"
  else
    tar -C "$root" --exclude=./build -cf - . | tar -xf - -C "$1"
  fi
}
short=$work/a
deep=$work/b/a/much/deeper/folder/of/another/length
copy_tree "$short"
copy_tree "$deep"

settings=(-DTELEMAINT_VENDOR_CERT="$work/cert.pem"
  -DTELEMAINT_UPDATE_BASE_URL=http://updates.repro.example/maint/
  -DTELEMAINT_SUPPORT_HOST=support.repro.example -DTELEMAINT_VENDOR_SITE_URL=http://www.repro.example/)

# build SRC CONFIG: builds the product and prints its path.
build() {
  local src=$1 config=$2 dir
  if grep -q "\"name\": \"$config\"" "$src/CMakePresets.json"; then
    dir=$src/build/$config
    (cd "$src" && cmake --preset "$config" "${settings[@]}" >/dev/null)
  else
    dir=$src/build/toolchain-$config
    local type=$config
    [ "$type" = None ] && type=""
    cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-i686.cmake" \
      -DCMAKE_BUILD_TYPE="$type" "${settings[@]}" >/dev/null
  fi
  cmake --build "$dir" --target Telemaintenance >/dev/null
  echo "$dir/Telemaintenance.exe"
}

failed=0
for config in $configs; do
  first=$(build "$short" "$config")
  second=$(
    umask 077
    export TZ=Pacific/Kiritimati LC_ALL=C USER=someone-else LOGNAME=someone-else
    build "$deep" "$config"
  )
  a=$(sha256sum <"$first" | cut -d' ' -f1)
  b=$(sha256sum <"$second" | cut -d' ' -f1)
  if [ "$a" = "$b" ]; then
    echo "reproducible: $config: $a ($(stat -c %s "$first") bytes) in both folders"
  else
    echo "NOT reproducible: $config: $a in ${first#"$work"/}, $b in ${second#"$work"/}" >&2
    cmp -l "$first" "$second" | head -5 >&2 || true
    failed=1
  fi
done
exit $failed
