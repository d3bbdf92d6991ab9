#!/usr/bin/env bash
# tools/release.sh and tools/publish_update.sh with test keys, in a clone of the working tree committed as
# it is: each bad input is refused with its reason and writes nothing; the keys vendors hold (a PEM key, a
# PKCS#12 file with a passphrase, a key on a SoftHSM2 token) sign, and none of their secrets shows on a
# command line or in what is written; a time stamp from a local time-stamp server verifies (the revocation
# list that its authority names fetched from that server and handed over), and a server
# that never answers ends the signing within its bound. Two releases follow one another into releases/ of
# the clone: the first with its kit, hashes and rebuild instructions checked, the second signed with the
# PKCS#12 file, time-stamped and tagged.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/tools/test_lib.sh"
test_work "release test"

for need in softhsm2-util pkcs11-tool /usr/lib/softhsm/libsofthsm2.so \
  "$(openssl version -e | sed -n 's/^ENGINESDIR: "\(.*\)"$/\1/p')/pkcs11.so"; do
  [ -e "$need" ] || command -v "$need" >/dev/null ||
    { echo "release test: no $need: softhsm2, opensc and libengine-pkcs11-openssl are needed (scripts/setup.sh)" >&2; exit 1; }
done

certificate "$work" vendor
certificate "$work" next
certificate "$work" other

# --- the keys vendors hold, with their secrets in files
passphrase="le mot de passe  du vendeur"
pin=824361
printf '%s\n' "$passphrase" >"$work/passphrase"
printf '%s\n' "$pin" >"$work/pin"
printf 'not the passphrase\n' >"$work/wrong_passphrase"
printf '1111\n' >"$work/wrong_pin"
printf '%s\n%s\n' "$passphrase" "$passphrase" >"$work/two_lines"
openssl pkcs12 -export -in "$work/vendor_cert.pem" -inkey "$work/vendor_key.pem" -passout "file:$work/passphrase" \
  -out "$work/vendor.p12"
# The next key, to which the releases rotate: the second release is signed with it.
openssl pkcs12 -export -in "$work/next_cert.pem" -inkey "$work/next_key.pem" -passout "file:$work/passphrase" \
  -out "$work/next.p12"
openssl pkey -in "$work/vendor_key.pem" -aes256 -passout "file:$work/passphrase" -out "$work/vendor_key_encrypted.pem"
# A SoftHSM2 token of the test's own, holding the vendor's key and certificate. Only here does a PIN go on a
# command line: softhsm2-util and pkcs11-tool take it nowhere else, and this token lives for one run.
module=/usr/lib/softhsm/libsofthsm2.so
export SOFTHSM2_CONF=$work/softhsm2.conf
mkdir -p "$work/tokens"
printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' "$work/tokens" >"$SOFTHSM2_CONF"
softhsm2-util --init-token --free --label "Telemaintenance test" --pin "$pin" --so-pin 12345678 >/dev/null
openssl pkey -in "$work/vendor_key.pem" -outform DER -out "$work/vendor_key.der"
openssl x509 -in "$work/vendor_cert.pem" -outform DER -out "$work/vendor_cert.der"
for object in "vendor_key.der privkey" "vendor_cert.der cert"; do
  read -r file type <<<"$object"
  pkcs11-tool --module "$module" --token-label "Telemaintenance test" --login --pin "$pin" --write-object "$work/$file" \
    --type "$type" --label vendor --id 01 >/dev/null
done
token_key="pkcs11:token=Telemaintenance%20test;object=vendor;type=private"
printf 'not a library\n' >"$work/not_a_module.so"

# Every openssl, osslsigncode and pkcs11-tool that the tools start records its command line here, where
# the secrets must never appear.
mkdir -p "$work/shim"
for tool in openssl osslsigncode pkcs11-tool; do
  printf '#!/bin/sh\nprintf "%%s\\n" "%s $*" >>"%s"\nexec %s "$@"\n' "$tool" "$work/argv.log" "$(command -v "$tool")" \
    >"$work/shim/$tool"
  chmod +x "$work/shim/$tool"
done
secrets_kept() { # WHAT FILE...: neither the passphrase nor the PIN is in the files
  local f
  for f in "${@:2}"; do
    ! grep -rqaF -e "$passphrase" -e "le mot de passe" "$f" || fail "$1: the passphrase is in $f"
    ! grep -rqaw -e "$pin" "$f" || fail "$1: the PIN is in $f"
  done
}

# --- the time-stamp servers: one that answers, one that never does
tsa() { # NAME [CRL_URL]: a time-stamp authority's root and its signing certificate, NAME_root.pem, NAME.pem,
  # which names its revocation list at CRL_URL
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Test $1 root" -keyout "$work/$1_root_key.pem" \
    -out "$work/$1_root.pem" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  openssl req -new -newkey rsa:2048 -nodes -subj "/CN=Test $1" -keyout "$work/$1_key.pem" -out "$work/$1.csr" 2>/dev/null
  {
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n'
    [ -z "${2:-}" ] || printf 'crlDistributionPoints=URI:%s\n' "$2"
  } >"$work/$1.ext"
  openssl x509 -req -in "$work/$1.csr" -CA "$work/$1_root.pem" -CAkey "$work/$1_root_key.pem" -set_serial 1 \
    -days 3650 -extfile "$work/$1.ext" -out "$work/$1.pem" 2>/dev/null
}
echo 01 >"$work/tsa_serial"
cat >"$work/tsa.cnf" <<EOF
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = $work/tsa_serial
signer_cert = $work/tsa.pem
signer_key = $work/tsa_key.pem
certs = $work/tsa_root.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
EOF
# The server answers time-stamp queries with certificates made once its address is known: the authority's
# names its revocation list on the same server, which the release must fetch and hand to osslsigncode.
mkdir -p "$work/lists"
timestamp_server answer "$work/tsa.cnf" "$work/lists"
tsa_url=$server_url
tsa tsa "${tsa_url}tsa.crl"
tsa other_tsa
mkdir -p "$work/tsa_ca"
: >"$work/tsa_ca/index.txt"
echo 01 >"$work/tsa_ca/crlnumber"
printf '%s\n' "[ ca ]" "default_ca = c" "[ c ]" "database = $work/tsa_ca/index.txt" \
  "crlnumber = $work/tsa_ca/crlnumber" "default_md = sha256" "default_crl_days = 30" >"$work/tsa_ca.cnf"
openssl ca -config "$work/tsa_ca.cnf" -cert "$work/tsa_root.pem" -keyfile "$work/tsa_root_key.pem" -gencrl \
  -out "$work/tsa.crl.pem" 2>/dev/null
openssl crl -in "$work/tsa.crl.pem" -outform DER -out "$work/lists/tsa.crl"
timestamp_server silent
silent_url=$server_url

# --- a clone of the working tree, committed as it is: the releases run there, each from a commit
clone=$work/clone
git clone -q "$root" "$clone"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done | tar --null -T - -cf -) | tar -xf - -C "$clone"
(cd "$root" && git ls-files -z --deleted) | (cd "$clone" && xargs -0r rm -f --)
git -C "$clone" config user.name "Release test"
git -C "$clone" config user.email "release-test@telemaintenance.example"
git -C "$clone" add -A
git -C "$clone" diff --cached --quiet || git -C "$clone" commit -qm "The working tree, for the release test"
release=$clone/tools/release.sh
publish=$clone/tools/publish_update.sh

# The kit's files from the vendor: the remote-control server and its configuration.
mkdir -p "$work/vendor"
printf 'MZ stand-in for the remote-control server\n' >"$work/vendor/winvnc.exe"
printf '[admin]\r\nUseRegistry=0\r\n' >"$work/vendor/UltraVNC.ini"
contact="Service assistance Télémaintenance : 01 23 45 67 89"

good=(--version 2.1.3 --cert "$work/vendor_cert.pem" --key "$work/vendor_key.pem"
  --update-url http://updates.release-test.example/maint/ --support-host support.release-test.example
  --site-url http://www.release-test.example/ --support-contact "$contact"
  --kit-file "$work/vendor/winvnc.exe" --kit-file "$work/vendor/UltraVNC.ini")

# refused WHAT PATTERN ARGS...: the release is refused with a message matching PATTERN, and no output
# folder appears.
refused() {
  local what=$1 pattern=$2 out=$work/refused
  shift 2
  rm -rf "$out"
  if "$release" "$@" --out "$out" >"$work/stdout" 2>"$work/stderr"; then
    fail "$what: accepted"
  elif ! grep -qE -e "$pattern" "$work/stderr"; then
    fail "$what: refused with \"$(cat "$work/stderr")\", not /$pattern/"
  elif [ -e "$out" ]; then
    fail "$what: refused, but $out was written"
  else
    echo "refused as expected: $what: $(head -1 "$work/stderr")"
  fi
}

without() { # OPTION...: the good arguments without these options and their values
  local i
  for ((i = 0; i < ${#good[@]}; i += 2)); do
    [[ " $* " == *" ${good[i]} "* ]] || printf '%s\0%s\0' "${good[i]}" "${good[i + 1]}"
  done
}
for option in --version --cert --key --update-url --support-host --site-url --support-contact; do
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
refused "a time-stamp bound that is not a number" "a number of seconds" "${good[@]}" --timestamp-timeout soon
refused "a revocation lists' bound that is not a number" "--crl-timeout 0: a number of seconds" "${good[@]}" --crl-timeout 0

# The signing keys' refusals, each before anything is built: PEM, PKCS#12 and token.
mapfile -d '' pem_less < <(without --cert --key)
# shellcheck disable=SC2034 # the arrays are read in the table below, through eval
encrypted=(--cert "$work/vendor_cert.pem" --key "$work/vendor_key_encrypted.pem")
# shellcheck disable=SC2034
token=(--key "$token_key" --pkcs11-module "$module")
# Neither the messages nor the command lines of the tools it starts hold the PIN.
: >"$work/argv.log"
while IFS='|' read -r what pattern options; do
  eval "extra=($options)"
  PATH=$work/shim:$PATH refused "$what" "$pattern" "${pem_less[@]}" "${extra[@]}"
  secrets_kept "$what" "$work/stdout" "$work/stderr" "$work/argv.log"
done <<EOF
an encrypted key without its passphrase|is encrypted: give its passphrase with --pass-file|"\${encrypted[@]}"
an encrypted key with a wrong passphrase|wrong passphrase for|"\${encrypted[@]}" --pass-file "$work/wrong_passphrase"
a pass file of two lines|one line holding the passphrase|"\${encrypted[@]}" --pass-file "$work/two_lines"
a PKCS#12 file with a wrong passphrase|wrong passphrase for .*vendor.p12|--pkcs12 "$work/vendor.p12" --pass-file "$work/wrong_passphrase"
a PKCS#12 file without its passphrase|has a passphrase: give it with --pass-file|--pkcs12 "$work/vendor.p12"
a PKCS#12 file with --cert beside it|holds the certificate and its key|--pkcs12 "$work/vendor.p12" --cert "$work/vendor_cert.pem" --pass-file "$work/passphrase"
a file that is no PKCS#12|is not a PKCS#12 file|--pkcs12 "$work/vendor_cert.pem" --pass-file "$work/passphrase"
a token key without its module|needs --pkcs11-module|--key "$token_key" --pass-file "$work/pin"
a token with a wrong PIN|wrong PIN for|"\${token[@]}" --pass-file "$work/wrong_pin"
a token without that key|no key .*object=absent|--key "pkcs11:token=Telemaintenance%20test;object=absent;type=private" --pkcs11-module "$module" --pass-file "$work/pin"
a PKCS#11 module that does not load|module .*not_a_module.so does not load|--key "$token_key" --pkcs11-module "$work/not_a_module.so" --pass-file "$work/pin"
a token key that is not the certificate's|is not the key of its certificate|"\${token[@]}" --cert "$work/other_cert.pem" --pass-file "$work/pin"
a PIN in the key's URI|not in the key's URI|--key "$token_key;pin-value=$pin" --pkcs11-module "$module"
a PIN in the key's URI in capitals, and no module|not in the key's URI|--key "$token_key;PIN-VALUE=$pin"
a PIN whose name has an escaped hyphen|not in the key's URI|--key "$token_key;pin%2Dvalue=$pin" --pkcs11-module "$module"
a PIN whose name has an escaped letter, in the query|not in the key's URI|--key "$token_key?%70in-value=$pin" --pkcs11-module "$module"
a PIN's source in the query, in mixed case|not in the key's URI|--key "$token_key?module-name=softhsm2&Pin-Source=file:$work/pin" --pkcs11-module "$module"
a PIN in a URI whose scheme is in capitals|not in the key's URI|--key "PKCS11:token=Telemaintenance%20test;pin-value=$pin" --pkcs11-module "$module"
EOF

# The kit's refusals.
mapfile -d '' kitless < <(without --kit-file)
refused "a kit without winvnc.exe" "needs the remote-control server.*winvnc.exe" "${kitless[@]}" \
  --kit-file "$work/vendor/UltraVNC.ini"
cp "$work/vendor/winvnc.exe" "$work/WinVNC.EXE"
refused "two kit files of one name but for case" "already holds a file named WinVNC.EXE" "${good[@]}" \
  --kit-file "$work/WinVNC.EXE"
cp "$work/vendor/UltraVNC.ini" "$work/maint.ini"
refused "a kit file named as the kit's own maint.ini" "already holds a file named maint.ini" "${good[@]}" \
  --kit-file "$work/maint.ini"
refused "a kit file that does not exist" "no readable file" "${good[@]}" --kit-file "$work/vendor/absent.dll"
mapfile -d '' args < <(without --support-contact)
refused "a support contact of two lines" "one line of text" "${args[@]}" --support-contact $'Service\nassistance'

# Uncommitted changes, and a tag that cannot be made, in the clone.
echo "// not committed" >>"$clone/src/app/main.cpp"
refused "a tree with uncommitted changes" "uncommitted changes \(src/app/main.cpp\)" "${good[@]}"
refused "--tag on a tree with uncommitted changes" "--tag: the tree has uncommitted changes" "${good[@]}" \
  --allow-dirty --tag
git -C "$clone" checkout -q -- src/app/main.cpp
git -C "$clone" tag v2.1.3
refused "--tag with an existing tag" "the tag v2.1.3 exists already" "${good[@]}" --tag
git -C "$clone" tag -d v2.1.3 >/dev/null
# A tag names its maker: without a name and an e-mail address for git, refused before the build.
git -C "$clone" config --unset user.name
git -C "$clone" config --unset user.email
HOME=$work/home GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=user.useConfigOnly GIT_CONFIG_VALUE_0=true \
  refused "--tag without a name for git" "git needs a name and an e-mail address" "${good[@]}" --tag
git -C "$clone" config user.name "Release test"
git -C "$clone" config user.email "release-test@telemaintenance.example"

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

# --- the first release, into releases/ of the clone, pinning the vendor's key and the next one
out=$clone/releases/2.1.3
if ! (cd "$clone" && "$release" "${good[@]}" --pin "$work/next_cert.pem" --out releases/2.1.3 >"$work/release.log" 2>&1); then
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
grep -q "^commit: $(git -C "$clone" rev-parse HEAD)$" "$out/BUILD-INFO" || fail "BUILD-INFO does not name the commit"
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

# The toolchain: each package with its version, and the command that compares them with this machine's,
# silent here, and naming the package on a machine where one differs.
for package in g++-mingw-w64-i686-win32 binutils-mingw-w64-i686 mingw-w64-i686-dev mingw-w64-common cmake; do
  grep -qx "toolchain: $package $(dpkg-query -W -f='${Version}' "$package")" "$out/BUILD-INFO" ||
    fail "BUILD-INFO does not record $package"
done
toolchain_check=$(sed -n '/^  diff <(grep/,/BUILD-INFO) | sort)$/p' "$out/BUILD-INFO")
if ! differences=$(cd "$out" && bash -c "$toolchain_check" 2>&1) || [ -n "$differences" ]; then
  fail "the toolchain check finds differences on the machine that built the release: $differences"
fi
mkdir -p "$work/elsewhere"
sed 's/^\(toolchain: cmake \).*/\10.0-other/' "$out/BUILD-INFO" >"$work/elsewhere/BUILD-INFO"
if differences=$(cd "$work/elsewhere" && bash -c "$toolchain_check" 2>&1) || ! grep -q "< toolchain: cmake 0.0-other" <<<"$differences"; then
  fail "the toolchain check does not tell another CMake: \"$differences\""
fi

# The kit: the folder and the zip hold the same files, the signed program, maint.ini, the vendor's files,
# the note and the notices; SHA256SUMS covers them.
kit_expected="LISEZ-MOI.txt maint.ini Telemaintenance.exe THIRD-PARTY-NOTICES.txt UltraVNC.ini winvnc.exe"
[ "$(cd "$out/kit" && ls | sort -f | paste -sd' ')" = "$kit_expected" ] || fail "kit/ holds: $(ls "$out/kit")"
python3 - "$out/Telemaintenance-2.1.3.zip" "$out/kit" <<'PY' || fail "the zip is not the kit"
import os, sys, zipfile
archive, kit = sys.argv[1:]
with zipfile.ZipFile(archive) as z:
    names = z.namelist()
    if sorted(names) != sorted(os.listdir(kit)):
        sys.exit("the zip holds %s" % names)
    for name in names:
        if z.read(name) != open(os.path.join(kit, name), "rb").read():
            sys.exit("the zip's %s is not the kit's" % name)
PY
cmp -s "$out/kit/Telemaintenance.exe" "$out/Telemaintenance.exe" || fail "the kit's program is not the signed one"
cmp -s "$out/kit/maint.ini" "$out/maint/maint.ini" || fail "the kit's maint.ini is not the release's"
cmp -s "$out/kit/winvnc.exe" "$work/vendor/winvnc.exe" || fail "the kit's winvnc.exe is not the vendor's"
for f in kit/Telemaintenance.exe kit/maint.ini kit/winvnc.exe kit/UltraVNC.ini kit/LISEZ-MOI.txt \
  kit/THIRD-PARTY-NOTICES.txt Telemaintenance-2.1.3.zip; do
  grep -q "  $f$" "$out/SHA256SUMS" || fail "SHA256SUMS does not cover $f"
done
note=$(iconv -f UTF-8 -t UTF-8 "$out/kit/LISEZ-MOI.txt") || fail "the note is not UTF-8"
for words in "Télémaintenance 2.1.3" "F5   prolonge le temps de maintenance de deux heures" "F6   cherche une nouvelle version" \
  "$contact" "winvnc.exe"; do
  grep -qF "$words" <<<"$note" || fail "the note does not say \"$words\""
done
[ "$(grep -c $'\r$' "$out/kit/LISEZ-MOI.txt")" = "$(wc -l <"$out/kit/LISEZ-MOI.txt")" ] ||
  fail "the note's lines do not end in CR LF"
for runtime in "MinGW-w64 runtime" winpthreads "GCC RUNTIME LIBRARY EXCEPTION" libstdc++ libgcc; do
  grep -qF "$runtime" "$out/kit/THIRD-PARTY-NOTICES.txt" || fail "the notices do not name $runtime"
done

# --- a second release into the same folder is refused and leaves it as it was
before=$(cat "$out/SHA256SUMS")
if "$release" "${good[@]}" --out "$out" >/dev/null 2>"$work/stderr"; then
  fail "a second release into the same folder: accepted"
elif ! grep -q "already holds a release" "$work/stderr"; then
  fail "a second release into the same folder: refused with \"$(cat "$work/stderr")\""
elif [ "$before" != "$(cat "$out/SHA256SUMS")" ] || ! (cd "$out" && sha256sum --quiet -c SHA256SUMS); then
  fail "a second release into the same folder changed it"
else
  echo "refused as expected: a folder that holds a release: $(head -1 "$work/stderr")"
fi

# --- the keys through tools/publish_update.sh, on the first release's build: no secret in a command line
signed_by() { # WHAT DIR: DIR's UpdMaint.par verifies against the vendor's certificate, and not another
  osslsigncode verify -CAfile "$work/vendor_cert.pem" -in "$2/UpdMaint.par" >/dev/null 2>&1 ||
    fail "$1: UpdMaint.par does not verify against the vendor's certificate"
  ! osslsigncode verify -CAfile "$work/other_cert.pem" -in "$2/UpdMaint.par" >/dev/null 2>&1 ||
    fail "$1: UpdMaint.par verifies against another certificate"
}
: >"$work/argv.log"
while IFS='|' read -r what options; do
  eval "extra=($options)"
  rm -rf "$work/published"
  if PATH=$work/shim:$PATH "$publish" "${extra[@]}" "$work/unsigned.exe" 2.1.3 "$work/published" \
    >"$work/stdout" 2>"$work/stderr"; then
    signed_by "$what" "$work/published"
    secrets_kept "$what" "$work/published" "$work/stdout" "$work/stderr"
    echo "signed: $what"
  else
    fail "$what: $(cat "$work/stderr")"
  fi
done <<EOF
an encrypted PEM key|--cert "$work/vendor_cert.pem" --key "$work/vendor_key_encrypted.pem" --pass-file "$work/passphrase"
a PKCS#12 file|--pkcs12 "$work/vendor.p12" --pass-file "$work/passphrase"
a token, its certificate from the token|--key "$token_key" --pkcs11-module "$module" --pass-file "$work/pin"
a token, its certificate from --cert|--key "$token_key" --pkcs11-module "$module" --cert "$work/vendor_cert.pem" --pass-file "$work/pin"
EOF
grep -q "^osslsigncode sign .*-pkcs11module $module .*-readpass $work/pin" "$work/argv.log" ||
  fail "no signing with the token was seen: $(cat "$work/argv.log")"
secrets_kept "the command lines" "$work/argv.log"

# The old form, with the key and the certificate among the files: one line naming the new form, not the help.
rm -rf "$work/published"
if "$publish" "$work/unsigned.exe" 2.1.3 "$work/vendor_key.pem" "$work/vendor_cert.pem" "$work/published" \
  >/dev/null 2>"$work/stderr"; then
  fail "the old form of publish_update.sh: accepted"
elif [ "$(wc -l <"$work/stderr")" != 1 ] ||
  ! grep -qF "has changed; now: tools/publish_update.sh --cert $work/vendor_cert.pem --key $work/vendor_key.pem" "$work/stderr"; then
  fail "the old form of publish_update.sh: \"$(cat "$work/stderr")\""
else
  echo "refused as expected: the old form of publish_update.sh: $(cat "$work/stderr")"
fi

# A time-stamp server that takes the query and never answers ends the signing within its bound.
rm -rf "$work/published"
start=$SECONDS
if "$publish" --cert "$work/vendor_cert.pem" --key "$work/vendor_key.pem" --timestamp-url "$silent_url" \
  --timestamp-timeout 3 "$work/unsigned.exe" 2.1.3 "$work/published" >/dev/null 2>"$work/stderr"; then
  fail "a silent time-stamp server: accepted"
elif ! grep -q "did not answer within 3 seconds" "$work/stderr"; then
  fail "a silent time-stamp server: \"$(cat "$work/stderr")\""
elif [ $((SECONDS - start)) -gt 15 ] || [ -e "$work/published" ]; then
  fail "a silent time-stamp server: $((SECONDS - start)) s, and $(ls "$work/published" 2>&1)"
else
  echo "refused as expected: a silent time-stamp server, after $((SECONDS - start)) s: $(cat "$work/stderr")"
fi

# --- the releases in the field: the first release pins the vendor's key and the next one; a release
# signed by a key it does not pin (a rotation skipped) is refused before anything is built, naming it
grep -q "^no earlier release in $clone/releases: none was judged$" "$work/release.log" ||
  fail "the first release does not say that there was no earlier release"
mapfile -d '' keyless < <(without --version --cert --key)
refused "a release signed by a key that the release in the field does not pin" \
  "release 2\.1\.3 \(.*releases/2\.1\.3\) refuses it: \"Mise à jour refusée : signée par un autre éditeur\"" \
  "${keyless[@]}" --version 2.1.4 --cert "$work/other_cert.pem" --key "$work/other_key.pem"
grep -q "publish a release signed by a key they pin that pins the new one too" "$work/stderr" ||
  fail "the refusal of a skipped rotation does not say the way out: $(cat "$work/stderr")"

# --- the second release into releases/ of the same clone: the rotation's next step, signed with the next
# key (a PKCS#12 file), time-stamped by the local server, tagged, and installing nothing below itself
: >"$work/argv.log"
second=("${keyless[@]}" --version 2.1.4 --pkcs12 "$work/next.p12" --pass-file "$work/passphrase"
  --timestamp-url "$tsa_url" --timestamp-ca-file "$work/tsa_root.pem" --tag --min-update-version 2.1.4)
out2=$clone/releases/2.1.4
if ! (cd "$clone" && PATH=$work/shim:$PATH "$release" "${second[@]}" --out releases/2.1.4 >"$work/release2.log" 2>&1); then
  cat "$work/release2.log" >&2
  fail "the second release in the same checkout was refused"
else
  grep "^Release" "$work/release2.log"
  grep -A1 "^the releases in the field ($clone/releases):$" "$work/release2.log" | grep -qx "  take it: 2\.1\.3" ||
    fail "the second release does not say that the first takes it: $(cat "$work/release2.log")"
  grep -qx "lowest update version: 2\.1\.4" "$out2/BUILD-INFO" || fail "BUILD-INFO does not record the floor"
  grep -q -- "-DTELEMAINT_MIN_UPDATE_VERSION=2\.1\.4 " "$out2/BUILD-INFO" ||
    fail "BUILD-INFO's rebuild command does not give the floor"
  (cd "$out2" && sha256sum --quiet -c SHA256SUMS) || fail "the second release's SHA256SUMS does not check"
  for f in Telemaintenance.exe maint/UpdMaint.par kit/Telemaintenance.exe; do
    osslsigncode verify -CAfile "$work/next_cert.pem" -TSA-CAfile "$work/tsa_root.pem" -in "$out2/$f" \
      >"$work/verify.log" 2>&1 || fail "$f of the second release does not verify"
    grep -q "^Timestamp Server Signature verification: ok" "$work/verify.log" ||
      fail "$f of the second release carries no time stamp that verifies: $(grep -i timestamp "$work/verify.log")"
    osslsigncode verify -CAfile "$work/next_cert.pem" -TSA-CAfile "$work/other_tsa_root.pem" -in "$out2/$f" \
      >"$work/verify.log" 2>&1 || true
    ! grep -q "^Timestamp Server Signature verification: ok" "$work/verify.log" ||
      fail "$f: the time stamp verifies against another time-stamp authority"
  done
  [ "$(git -C "$clone" cat-file -t v2.1.4 2>/dev/null)" = tag ] || fail "the second release made no annotated tag v2.1.4"
  [ "$(git -C "$clone" rev-parse "v2.1.4^{commit}" 2>/dev/null)" = "$(git -C "$clone" rev-parse HEAD)" ] ||
    fail "the tag v2.1.4 is not on the commit built"
  git -C "$clone" cat-file -p v2.1.4 | grep -q "sha256 $(cut -d' ' -f1 "$out2/BUILD-SHA256")" ||
    fail "the tag does not name the unsigned build's hash"
  grep -q "^osslsigncode sign .*-pkcs12 $work/next.p12 .*-readpass $work/passphrase" "$work/argv.log" ||
    fail "no signing with the PKCS#12 file was seen"
  # The key is checked once: a token's PIN would be tried twice.
  checks=$(grep -c "^openssl pkcs12 .*-in $work/next.p12 .*-nokeys -clcerts" "$work/argv.log" || true)
  [ "$checks" = 1 ] || fail "the second release checked its key $checks times"
  grep -q "^Signed and verified with osslsigncode [0-9][0-9.]* (the tools were tested with osslsigncode 2\.9)\.$" \
    "$out2/BUILD-INFO" ||
    fail "BUILD-INFO does not name the osslsigncode that signed"
  secrets_kept "the second release" "$out2" "$work/release2.log" "$work/argv.log"
fi

# --- the field now: 2.1.3 pins the vendor's key and the next, 2.1.4 the next key alone and takes nothing
# below 2.1.4. Each refusal comes before anything is built, and names the releases that refuse, and only them.
field_refused() { # WHAT PATTERN... -- ARGS...: refused, the messages matching each PATTERN
  local what=$1 patterns=() pattern
  shift
  while [ "$1" != -- ]; do patterns+=("$1"); shift; done
  shift
  refused "$what" "${patterns[0]}" "$@"
  for pattern in "${patterns[@]:1}"; do
    if [[ $pattern == !* ]]; then
      ! grep -qE -e "${pattern#!}" "$work/stderr" || fail "$what: /${pattern#!}/ in: $(cat "$work/stderr")"
    else
      grep -qE -e "$pattern" "$work/stderr" || fail "$what: no /$pattern/ in: $(cat "$work/stderr")"
    fi
  done
  ! grep -q "building" "$work/stdout" || fail "$what: refused only after building"
}
other_key=(--cert "$work/other_cert.pem" --key "$work/other_key.pem")
vendor_key=(--cert "$work/vendor_cert.pem" --key "$work/vendor_key.pem")
next_key=(--cert "$work/next_cert.pem" --key "$work/next_key.pem")
field_refused "a third key, that neither release pins" "release 2\.1\.3 .*signée par un autre éditeur" \
  "release 2\.1\.4 .*signée par un autre éditeur" "of 2 release\(s\) in the field" -- "${keyless[@]}" --version 2.1.5 "${other_key[@]}"
field_refused "the old key, after the rotation" "release 2\.1\.4 .*signée par un autre éditeur" "!release 2\.1\.3 " -- \
  "${keyless[@]}" --version 2.1.5 "${vendor_key[@]}"
field_refused "the third key, the field from 2.1.4 on" "release 2\.1\.4 .*signée par un autre éditeur" "!release 2\.1\.3 " -- \
  "${keyless[@]}" --version 2.1.5 "${other_key[@]}" --field-since 2.1.4
field_refused "an older version under the floor of 2.1.4" \
  "release 2\.1\.4 .*\"Mise à jour refusée : version plus ancienne que 2\.1\.4\"" "!release 2\.1\.3 " -- \
  "${keyless[@]}" --version 2.1.2 "${next_key[@]}"
refused "a floor above the version" "--min-update-version 2\.1\.6 is above --version 2\.1\.5" \
  "${keyless[@]}" --version 2.1.5 "${next_key[@]}" --min-update-version 2.1.6
refused "a floor that is no version" "--min-update-version: .*one to four numbers" \
  "${keyless[@]}" --version 2.1.5 "${next_key[@]}" --min-update-version 2.x
refused "an oldest release that is no version" "--field-since \"two\"" \
  "${keyless[@]}" --version 2.1.5 "${next_key[@]}" --field-since two
# --strand-field goes on past the field, saying what it strands, to the next check: here the tree's changes.
echo "// not committed" >>"$clone/src/app/main.cpp"
field_refused "--strand-field, on a tree with uncommitted changes" "uncommitted changes" \
  "--strand-field: signing 2\.1\.5 all the same; every shop still running" "release 2\.1\.3 .*signée par un autre éditeur" -- \
  "${keyless[@]}" --version 2.1.5 "${other_key[@]}" --strand-field
git -C "$clone" checkout -q -- src/app/main.cpp

finish "release test" "two releases in one checkout, each kind of key, a time stamp and a tag, and every bad input was refused"
