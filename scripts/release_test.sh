#!/usr/bin/env bash
# tools/release.sh with a test certificate: each bad input is refused with its reason and writes nothing;
# one release into a temporary folder, whose files, hashes and signatures are then checked.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
release=$root/tools/release.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/telemaint-release-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

certificate() { # NAME: a self-signed code-signing pair NAME_key.pem, NAME_cert.pem
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -subj "/CN=Telemaintenance $1" \
    -keyout "$work/$1_key.pem" -out "$work/$1_cert.pem" 2>/dev/null
}
certificate vendor
certificate next
certificate other

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# A tree with uncommitted changes is refused unless asked (tools/release.sh); a clone in CI is clean.
dirty=()
[ -z "$(git -C "$root" status --porcelain 2>/dev/null)" ] || dirty=(--allow-dirty)

good=(--version 2.1.3 --cert "$work/vendor_cert.pem" --key "$work/vendor_key.pem"
  --update-url http://updates.release-test.example/maint/ --support-host support.release-test.example
  --site-url http://www.release-test.example/)

# refused WHAT PATTERN ARGS...: the release is refused with a message matching PATTERN, and no output
# folder appears.
refused() {
  local what=$1 pattern=$2 out=$work/refused
  shift 2
  rm -rf "$out"
  if "$release" "$@" --out "$out" "${dirty[@]}" >"$work/stdout" 2>"$work/stderr"; then
    fail "$what: accepted"
  elif ! grep -qE -e "$pattern" "$work/stderr"; then
    fail "$what: refused with \"$(cat "$work/stderr")\", not /$pattern/"
  elif [ -e "$out" ]; then
    fail "$what: refused, but $out was written"
  else
    echo "refused as expected: $what: $(head -1 "$work/stderr")"
  fi
}

without() { # OPTION: the good arguments without OPTION and its value
  local i
  for ((i = 0; i < ${#good[@]}; i += 2)); do
    [ "${good[i]}" = "$1" ] || printf '%s\0%s\0' "${good[i]}" "${good[i + 1]}"
  done
}
for option in --version --cert --key --update-url --support-host --site-url; do
  mapfile -d '' args < <(without "$option")
  refused "without $option" "missing $option" "${args[@]}"
done
mapfile -d '' args < <(without --key)
refused "another key" "is not the key of" "${args[@]}" --key "$work/other_key.pem"
mapfile -d '' args < <(without --version)
refused "a version with a line break" "one line" "${args[@]}" --version $'2.1\nVERSION=9'
refused "a version with a carriage return" "one line" "${args[@]}" --version $'2.1\r'
refused "a version that is not numeric" "numbers separated by dots" "${args[@]}" --version 2.1-beta
refused "a version with a leading zero" "numbers separated by dots" "${args[@]}" --version 2.01
refused "a version of five numbers" "numbers separated by dots" "${args[@]}" --version 2.1.0.0.1
refused "a version number over 65535" "at most 65535" "${args[@]}" --version 2.65536
# Each bad address of the shared table, refused with its reason before anything is built.
while read -r kind verdict raw words; do
  [ "$verdict" = bad ] || continue
  printf -v value '%b' "$raw"
  mapfile -d '' args < <(without "--$kind")
  refused "--$kind $raw" "^release: --$kind .*$words" "${args[@]}" "--$kind" "$value"
  ! grep -q "building" "$work/stdout" || fail "--$kind $raw: refused only after building"
done <"$root/tests/addresses.txt"
refused "a key as a pinned certificate" "is not a PEM certificate|private key" "${good[@]}" --pin "$work/next_key.pem"
refused "an unknown option" "unknown option" "${good[@]}" --sign-with-anything

# Uncommitted changes: a clone of the last commit with one file more.
if git -C "$root" rev-parse HEAD >/dev/null 2>&1; then
  git clone -q "$root" "$work/clone"
  echo "// not committed" >>"$work/clone/src/app/main.cpp"
  own_release=$release own_dirty=("${dirty[@]}")
  release=$work/clone/tools/release.sh dirty=()
  refused "a tree with uncommitted changes" "uncommitted changes" "${good[@]}"
  release=$own_release dirty=("${own_dirty[@]}")
fi

# The build's own checks, for whoever configures it by hand.
cmake_refused() { # WHAT PATTERN ARGS...: configuring is refused with a message matching PATTERN
  local what=$1 pattern=$2
  shift 2
  rm -rf "$work/configure"
  if (cd "$root" && cmake "$@" -B "$work/configure" >"$work/stdout" 2>&1); then
    fail "configure with $what: accepted"
  elif ! tr -s ' \n' '  ' <"$work/stdout" | grep -qE -e "$pattern"; then # CMake breaks long messages
    fail "configure with $what: refused with \"$(grep -A3 'CMake Error' "$work/stdout")\", not /$pattern/"
  else
    echo "refused as expected: configure with $what"
  fi
}
cmake_refused "a version that is not numeric" "TELEMAINT_VERSION \"2.1-beta\" must be" --preset win32 -DTELEMAINT_VERSION=2.1-beta
cmake_refused "an update address with a fragment" \
  "TELEMAINT_UPDATE_BASE_URL: update-url \"http://u.example/a#b/maint/\": a fragment" \
  --preset win32 "-DTELEMAINT_UPDATE_BASE_URL=http://u.example/a#b/maint/"
cmake_refused "a support host with a blank" "TELEMAINT_SUPPORT_HOST: support-host \"s -run x\": a host name of" \
  --preset win32 "-DTELEMAINT_SUPPORT_HOST=s -run x"
cmake_refused "the release preset without the vendor's settings" \
  "-DTELEMAINT_VENDOR_SITE_URL=[.][.][.]" --preset release -DTELEMAINT_UPDATE_BASE_URL=http://u.example/maint/

# --- one release, pinning the vendor's key and the next one
out=$work/releases/2.1.3
if ! "$release" "${good[@]}" --pin "$work/next_cert.pem" --out "$out" "${dirty[@]}" >"$work/release.log" 2>&1; then
  cat "$work/release.log" >&2
  fail "the release was refused"
  exit 1
fi
cat "$work/release.log"
(cd "$out" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not check from the release folder"
for f in Telemaintenance.exe maint/UpdMaint.par; do
  osslsigncode verify -CAfile "$work/vendor_cert.pem" -in "$out/$f" >/dev/null 2>&1 ||
    fail "$f does not verify against the vendor's certificate"
  ! osslsigncode verify -CAfile "$work/other_cert.pem" -in "$out/$f" >/dev/null 2>&1 ||
    fail "$f verifies against another certificate"
done
cmp -s "$out/Telemaintenance.exe" "$out/maint/UpdMaint.par" ||
  fail "the first distribution and the update are not the same signed executable"
[ "$(cat "$out/maint/maint.ini")" = $'[GLOBAL]\r\nVERSION=2.1.3\r' ] || fail "maint.ini: $(od -c "$out/maint/maint.ini")"
[ "$(grep -c "BEGIN CERTIFICATE" "$out/vendor_certs.pem")" = 2 ] || fail "vendor_certs.pem does not hold both keys"
for pem in vendor next; do
  grep -qF "$(sed -n 2p "$work/${pem}_cert.pem")" "$out/vendor_certs.pem" || fail "the $pem certificate is not pinned"
  grep -qaF "$(sed -n 2p "$work/${pem}_cert.pem")" "$out/Telemaintenance.exe" ||
    fail "the $pem certificate is not compiled in"
done
# The signature added to the build is all that separates the release from BUILD-SHA256: take it off again.
osslsigncode remove-signature -in "$out/Telemaintenance.exe" -out "$work/unsigned.exe" >/dev/null
read -r build_sha build_path <"$out/BUILD-SHA256"
[ "$build_path" = build/release/Telemaintenance.exe ] || fail "BUILD-SHA256 names $build_path"
[ "$(sha256sum <"$work/unsigned.exe" | cut -d' ' -f1)" = "$build_sha" ] ||
  fail "the release without its signature is not the build of BUILD-SHA256"
grep -q "^commit: $(git -C "$root" rev-parse HEAD)" "$out/BUILD-INFO" || fail "BUILD-INFO does not name the commit"
# Its rebuild command, pasted into a shell in a folder whose name holds a blank and a quote, gives cmake
# exactly the release's settings.
mkdir -p "$work/a folder's copy"
rebuilt=$(cd "$work/a folder's copy" && cmake() { printf '%s\n' "$@"; } &&
  eval "$(sed -n '/^  cmake --preset release/,/VENDOR_CERT/p' "$out/BUILD-INFO")")
expected=(--preset release -DTELEMAINT_VERSION=2.1.3 "-DTELEMAINT_UPDATE_BASE_URL=${good[7]}"
  "-DTELEMAINT_SUPPORT_HOST=${good[9]}" "-DTELEMAINT_VENDOR_SITE_URL=${good[11]}"
  "-DTELEMAINT_VENDOR_CERT=$work/a folder's copy/vendor_certs.pem")
[ "$rebuilt" = "$(printf '%s\n' "${expected[@]}")" ] || fail "BUILD-INFO's command gives cmake: $rebuilt"
"$root/tools/check_product.sh" "$out/Telemaintenance.exe" >/dev/null || fail "the signed executable fails its checks"

# --- a second release into the same folder
before=$(cat "$out/SHA256SUMS")
if "$release" "${good[@]}" --out "$out" "${dirty[@]}" >/dev/null 2>"$work/stderr"; then
  fail "a second release into the same folder: accepted"
elif ! grep -q "already holds a release" "$work/stderr"; then
  fail "a second release into the same folder: refused with \"$(cat "$work/stderr")\""
elif [ "$before" != "$(cat "$out/SHA256SUMS")" ] || ! (cd "$out" && sha256sum --quiet -c SHA256SUMS); then
  fail "a second release into the same folder changed it"
else
  echo "refused as expected: a folder that holds a release: $(head -1 "$work/stderr")"
fi

[ "$failures" = 0 ] || { echo "release test: $failures failure(s)" >&2; exit 1; }
echo "release test: the release checks, and every bad input was refused"
