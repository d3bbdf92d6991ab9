#!/usr/bin/env bash
# Makes a release of Télémaintenance: builds the product with the vendor's settings, checks it, signs it,
# and writes what the vendor hands out and publishes.
#
#   tools/release.sh --version V SIGNING-KEY --update-url URL --support-host HOST --site-url URL \
#                    --kit-file winvnc.exe [--kit-file FILE...] --support-contact TEXT --out DIR \
#                    [--pin CERTS.pem] [--ca-file CA.pem] [--timestamp-url URL [--timestamp-timeout S]
#                    [--timestamp-ca-file CA.pem]] [--crl-timeout S] [--min-update-version V]
#                    [--field DIR] [--field-since V] [--strand-field] [--tag] [--allow-dirty]
#
#   --version        the version built into the program and announced in maint.ini: one to four numbers
#                    separated by dots (2.1, 2.1.3)
#   SIGNING-KEY      the vendor's code-signing certificate and its key; the program pins the certificate's
#                    key. One of:
#     --cert CERT.pem --key KEY.pem    PEM files (intermediate certificates may follow the certificate)
#     --pkcs12 FILE                    a PKCS#12 (.pfx, .p12) file holding the certificate and its key
#     --key pkcs11:URI --pkcs11-module LIB [--cert CERT.pem]
#                                      a key on a token or HSM (pkcs11:token=...;object=...), reached
#                                      through the token's PKCS#11 library; the certificate from --cert,
#                                      or else read from the token beside the key
#   --pass-file      a file holding the PEM key's or the PKCS#12 file's passphrase, or the token's PIN, on
#                    one line: never on a command line, and never copied into the release
#   --update-url     where the update files are published: http://host[:port]/.../maint/, without user,
#                    query or fragment
#   --support-host   the support server that winvnc.exe connects out to: a host name or IPv4 address
#   --site-url       the vendor's web site, opened by a click on the logo: http:// or https://, without
#                    user, query or fragment
#                    (the three are judged by the program's own rule, tools/check_address.cpp, built
#                    by tools/host_tool.sh with the machine's c++ or CXX_FOR_BUILD; a path holds
#                    letters, digits, -._~/ and %XX escapes only)
#   --kit-file       a file the shops install beside the program, into the first-install kit: winvnc.exe
#                    (required) and its configuration; repeat the option for each
#   --support-contact whom the shops call, as the kit's note (in French) says it: one line
#   --out            a new or empty folder for the release: releases/V in the checkout (ignored by git),
#                    or anywhere else
#   --pin            more certificates whose keys the program accepts (a key rotation: the next key)
#   --ca-file        the root that issued the certificate, to verify the signatures against (default: the
#                    certificate itself, which suits a certificate of the vendor's own)
#   --timestamp-url  an RFC 3161 time-stamp server: the signature then stays valid on Windows after the
#                    certificate expires (needs the network; a real release should use one). A server that
#                    has not answered within --timestamp-timeout seconds (default 60) ends the release;
#                    the time stamp is verified against --timestamp-ca-file (default: the system's roots)
#   --crl-timeout    the longest, in seconds (default 60), that each revocation list named by the
#                    certificates (the signer's chain, the time-stamp authority's) may take to fetch while
#                    the signatures are verified: a server that has not sent it by then ends the release
#   --min-update-version
#                    the lowest version the program installs by update (by the order of version numbers:
#                    2.10 is above 2.9), at most --version: set it in the release after a security fix, so
#                    that nobody on the path can serve an older signed release again; without it, any other
#                    version installs, a lower one too
#   --field          the folder of the earlier releases, as this tool wrote them (default: releases/ of the
#                    checkout); before anything is built, the release is judged as the installed program of
#                    each would judge it (its pinned keys, its --min-update-version), and refused when one
#                    would refuse it, naming them and the way out
#   --field-since    the oldest release still running in a shop: earlier ones are left out of the field
#   --strand-field   sign a release that releases in the field refuse all the same, saying which: each of
#                    their shops then needs the new program by hand
#   --tag            tags the commit built, once the release is written: an annotated tag vV (refused on a
#                    tree with uncommitted changes, when the tag exists, and where git has no name and
#                    e-mail address for its maker)
#   --allow-dirty    build a tree with uncommitted changes (its release cannot be rebuilt from a commit)
#
# It builds the release preset in a new build folder, checks that the product is a PE32 GUI executable
# within its size budget that imports only system DLLs and carries the pinned certificates and the
# version, signs it with the key (the same signed file is the first distribution and the update), verifies
# the signatures, and writes into DIR:
#   Telemaintenance.exe   signed, for the first installation
#   maint/UpdMaint.par    the same signed executable, and maint/maint.ini announcing the version
#   kit/, Telemaintenance-V.zip
#                         the first-install kit, as a folder and a zip: Telemaintenance.exe, maint.ini (the
#                         installed version), the --kit-file files, LISEZ-MOI.txt (the shop's note) and
#                         THIRD-PARTY-NOTICES.txt
#   SHA256SUMS            the hashes of the files in DIR (sha256sum -c SHA256SUMS, from DIR)
#   BUILD-SHA256          the hash of the unsigned build, which anyone who rebuilds compares with
#   vendor_certs.pem      the certificates compiled in, and BUILD-INFO: how to rebuild, with the toolchain's
#                         package versions and the command that compares them with a machine's
# On bad input it says why and writes nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
die() {
  echo "release: $*" >&2
  exit 1
}
usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
  exit 2
}

source "$root/tools/signing_key.sh"
source "$root/tools/verify_signature.sh"
# The release's data, read, checked and written by tools/release_data.py: the support contact, the pinned
# certificates, what the product carries, the note and the zip.
release_data() {
  python3 "$root/tools/release_data.py" "$@"
}

version="" update_url="" support_host="" site_url="" out="" pins=() ca_file="" timestamp_url=""
timestamp_timeout=60 timestamp_ca_file="" crl_timeout=60 kit_files=() support_contact="" allow_dirty=0 tag=0
min_update_version="" field=$root/releases field_since="" strand_field=0
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help) usage ;;
    --allow-dirty | --tag | --strand-field)
      case $1 in
        --tag) tag=1 ;;
        --allow-dirty) allow_dirty=1 ;;
        *) strand_field=1 ;;
      esac
      shift
      continue
      ;;
    --version | --cert | --key | --pkcs12 | --pkcs11-module | --pass-file | --update-url | --support-host | \
      --site-url | --out | --pin | --ca-file | --timestamp-url | --timestamp-timeout | --timestamp-ca-file | \
      --crl-timeout | --kit-file | --support-contact | --min-update-version | --field | --field-since)
      [ $# -ge 2 ] || die "$1 needs a value"
      ;;
    *) die "unknown option \"$1\" (tools/release.sh --help)" ;;
  esac
  case $1 in
    --version) version=$2 ;;
    --update-url) update_url=$2 ;;
    --support-host) support_host=$2 ;;
    --site-url) site_url=$2 ;;
    --out) out=$2 ;;
    --pin) pins+=("$2") ;;
    --ca-file) ca_file=$2 ;;
    --timestamp-url) timestamp_url=$2 ;;
    --timestamp-timeout) timestamp_timeout=$2 ;;
    --timestamp-ca-file) timestamp_ca_file=$2 ;;
    --crl-timeout) crl_timeout=$2 ;;
    --kit-file) kit_files+=("$2") ;;
    --support-contact) support_contact=$2 ;;
    --min-update-version) min_update_version=$2 ;;
    --field) field=$2 ;;
    --field-since) field_since=$2 ;;
    *) signing_option "$1" "$2" ;;
  esac
  shift 2
done

# --- every check on the input comes before anything is built or written
missing=()
for option in version update_url support_host site_url support_contact out; do
  [ -n "${!option}" ] || missing+=("--${option//_/-}")
done
[ ${#missing[@]} -eq 0 ] || die "missing ${missing[*]} (tools/release.sh --help)"
[[ $timestamp_timeout =~ ^[1-9][0-9]{0,3}$ ]] || die "--timestamp-timeout $timestamp_timeout: a number of seconds"
[[ $crl_timeout =~ ^[1-9][0-9]{0,3}$ ]] || die "--crl-timeout $crl_timeout: a number of seconds"

case $version in *$'\n'* | *$'\r'*) die "the version must be one line" ;; esac
[[ $timestamp_url != *[[:space:]\"\\]* ]] || die "\"$timestamp_url\": no blank, quote or backslash in an address"
# The version and the addresses built into the program are judged by the program's own rules
# (src/core/version_number.h, src/core/built_in_address.h), as configure judges them: no release may carry
# one that the program would refuse or cut. The program compares the announced version as text.
# shellcheck source=tools/host_tool.sh
source "$root/tools/host_tool.sh"
version_reader=$(host_tool check_version) || die "the version checker could not be built"
# Its four numbers (2.1.0.0), which the manifest carries.
quad=$("$version_reader" "$version" 2>&1) || die "version \"$version\": $quad"
# The floor and the oldest release in use, by the program's own order of versions.
if [ -n "$min_update_version" ]; then
  status=0
  problem=$("$version_reader" --floor "$min_update_version" "$version" 2>&1) || status=$?
  [ "$status" != 2 ] || die "--min-update-version: $problem"
  [ "$status" = 0 ] || die "--min-update-version $min_update_version is above --version $version: the program would refuse versions up to its own"
fi
if [ -n "$field_since" ]; then
  problem=$("$version_reader" "$field_since" 2>&1) || die "--field-since \"$field_since\": $problem"
fi
[ -d "$field" ] || [ "$field" = "$root/releases" ] || die "--field $field: no such folder"
checker=$(host_tool check_address) || die "the address checker could not be built"
if ! problems=$("$checker" update-url "$update_url" site-url "$site_url" support-host "$support_host" 2>&1); then
  sed 's/^/release: --/' <<<"$problems" >&2
  exit 1
fi

for f in ${pins[@]+"${pins[@]}"} ${ca_file:+"$ca_file"} ${timestamp_ca_file:+"$timestamp_ca_file"}; do
  [[ -f $f && -r $f ]] || die "no readable file $f"
done
work=$(mktemp -d "${TMPDIR:-/tmp}/telemaint-release.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The key, its passphrase or PIN, and the certificate, before a minute of building.
signing_check "$work"
cert=$signing_cert
for f in ${pins[@]+"${pins[@]}"}; do
  openssl x509 -in "$f" -noout 2>/dev/null || die "$f is not a PEM certificate"
  ! grep -q "PRIVATE KEY" "$f" || die "$f holds a private key: --pin takes certificates only"
done

# The kit's files lie side by side in one folder on Windows, whose names ignore case.
kit_names=" telemaintenance.exe maint.ini lisez-moi.txt third-party-notices.txt "
name_rule='^[A-Za-z0-9][][A-Za-z0-9 ._()+,=@{}~-]*$'
for f in ${kit_files[@]+"${kit_files[@]}"}; do
  [[ -f $f && -r $f ]] || die "--kit-file $f: no readable file"
  name=$(basename "$f")
  [[ $name =~ $name_rule && $name != *[.\ ] ]] ||
    die "--kit-file $f: a name of letters, digits, blanks and ._()+,=@[]{}~- that Windows takes as it is"
  lower=${name,,}
  [[ $kit_names != *" $lower "* ]] || die "--kit-file $f: the kit already holds a file named $name"
  kit_names+="$lower "
done
[[ $kit_names == *" winvnc.exe "* ]] ||
  die "the kit needs the remote-control server beside the program: --kit-file PATH/winvnc.exe"
release_data support-contact "$support_contact" 2>/dev/null ||
  die "--support-contact: one line of text, at most 200 characters"

if [ -e "$out" ]; then
  [ -d "$out" ] || die "$out exists and is not a folder"
  if [ -e "$out/Telemaintenance.exe" ] || [ -e "$out/maint" ] || [ -e "$out/SHA256SUMS" ] ||
    [ -e "$out/BUILD-SHA256" ]; then
    die "$out already holds a release: choose a new folder"
  fi
  [ -z "$(ls -A "$out")" ] || die "$out is not empty: choose a new or empty folder"
fi

# --- the releases in the shops: each installed program judges this one by its own pins and floor
# shellcheck source=tools/field.sh
source "$root/tools/field.sh"
field_tools || die "the program's version rule and lines could not be built (tools/check_version.cpp, tools/update_line.cpp)"
mapfile -t in_field < <(field_releases "$field" "$field_since" "$out")
field_takes=() field_same=() field_refuses=()
for entry in ${in_field[@]+"${in_field[@]}"}; do
  earlier=${entry#*$'\t'}
  pinned=0
  field_pins_key "$earlier" "$cert" && pinned=1
  status=0
  line=$(field_refusal "$earlier" "$version" "$pinned") || status=$?
  case $status in
    0) field_takes+=("${entry%%$'\t'*}") ;;
    3) field_same+=("${entry%%$'\t'*}") ;;
    1) field_refuses+=("release ${entry%%$'\t'*} ($earlier) refuses it: \"$line\"") ;;
    *) die "the releases in $field could not be judged" ;;
  esac
done
if [ ${#field_refuses[@]} -gt 0 ]; then
  for refusal in "${field_refuses[@]}"; do echo "release: $refusal" >&2; done
  if [ "$strand_field" = 0 ]; then
    die "installed programs of ${#field_refuses[@]} release(s) in the field would refuse $version, and only a technician at each shop could update them. For a new key, first publish a release signed by a key they pin that pins the new one too (--pin NEW_CERT.pem), and sign with the new key only once the shops have taken it; for a floor, publish the code under a version not below it. If no shop runs them any more, --field-since names the oldest release still in use; --strand-field signs it all the same"
  fi
  echo "release: --strand-field: signing $version all the same; every shop still running the release(s) above keeps it and refuses this one and every later one signed so: each needs the new program by hand" >&2
fi

commit=unknown
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  commit=$(git -C "$root" rev-parse HEAD)
  head=$commit
  if [ -n "$(git -C "$root" status --porcelain)" ]; then
    [ "$tag" = 0 ] || die "--tag: the tree has uncommitted changes, and a tag names a commit"
    # Their names, so that a release folder left in the tree (outside releases/) is seen for what it is.
    [ "$allow_dirty" = 1 ] || die "the tree has uncommitted changes ($(git -C "$root" status --porcelain |
      head -3 | cut -c4- | paste -sd' ')): commit them, so that the release can be rebuilt (--allow-dirty builds it all the same)"
    commit="$commit with uncommitted changes"
  fi
  if [ "$tag" = 1 ]; then
    ! git -C "$root" rev-parse -q --verify "refs/tags/v$version" >/dev/null || die "--tag: the tag v$version exists already"
    # An annotated tag names its maker: better said now than after the build.
    git -C "$root" var GIT_COMMITTER_IDENT >/dev/null 2>&1 ||
      die "--tag: git needs a name and an e-mail address for the tag (git config user.name, user.email)"
  fi
elif [ "$tag" = 1 ]; then
  die "--tag: $root is not a git checkout"
fi
# The zip's dates: the commit's, so that the same release gives the same bytes.
source_date=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)

# The compiler, binutils, the MinGW-w64 runtime and headers, and the build tools, as Debian packaged them:
# the same bytes need the same versions.
toolchain_packages=(g++-mingw-w64-i686-win32 gcc-mingw-w64-i686-win32 gcc-mingw-w64-base binutils-mingw-w64-i686
  mingw-w64-i686-dev mingw-w64-common cmake ninja-build)
toolchain=$(dpkg-query -W -f='toolchain: ${Package} ${Version}\n' "${toolchain_packages[@]}" 2>/dev/null | sort) || true
# The signing tool, which does not change the build's bytes: the tools were tested with osslsigncode 2.9.
signer=$(osslsigncode --version 2>/dev/null | sed -n '1s/, using:$//p') || true

# --- build
# The pinned certificates: the signing certificate (not the intermediates that may follow it, whose keys
# sign certificates, not programs), then those of --pin. The file is part of the build's input.
release_data pinned-certificates "$work/vendor_certs.pem" "$cert" ${pins[@]+"${pins[@]}"}

build=$work/build
settings=(-DTELEMAINT_VERSION="$version" -DTELEMAINT_UPDATE_BASE_URL="$update_url"
  -DTELEMAINT_SUPPORT_HOST="$support_host" -DTELEMAINT_VENDOR_SITE_URL="$site_url"
  -DTELEMAINT_MIN_UPDATE_VERSION="$min_update_version")
echo "release: building version $version (commit $commit)"
(cd "$root" && cmake --preset release -B "$build" "${settings[@]}" -DTELEMAINT_VENDOR_CERT="$work/vendor_certs.pem" \
  >"$work/configure.log" 2>&1) || { cat "$work/configure.log" >&2; die "configuring the release preset failed"; }
cmake --build "$build" >"$work/build.log" 2>&1 || { tail -30 "$work/build.log" >&2; die "the build failed"; }
exe=$build/Telemaintenance.exe

# --- checks of the product
"$root/tools/check_product.sh" "$exe" || die "the product fails its checks"
# The version and identity as installed programs read them, with their own code (tools/host_tool.sh).
version_checker=$(host_tool check_update_file) || die "the version checker could not be built"
"$version_checker" "$exe" "$version" >/dev/null ||
  die "installed programs would not take the product as version $version"
release_data product-carries "$exe" "$work/vendor_certs.pem" "$quad" ||
  die "the product does not carry what it was built with"
build_sha=$(sha256sum <"$exe" | cut -d' ' -f1)

# --- signing, with the key checked above, and the update's files written as tools/publish_update.sh writes them
stage=$work/out
mkdir -p "$stage"
signing_sign "$exe" "$work/signed.exe" "$timestamp_url" "$timestamp_timeout"
signing_publish "$work/signed.exe" "$version" "$stage/maint"
cp "$stage/maint/UpdMaint.par" "$stage/Telemaintenance.exe"
for f in "$stage/Telemaintenance.exe" "$stage/maint/UpdMaint.par"; do
  status=0
  verify_signature "$work" "$crl_timeout" -CAfile "${ca_file:-$cert}" \
    ${timestamp_ca_file:+-TSA-CAfile "$timestamp_ca_file"} -in "$f" || status=$?
  [ "$status" != 3 ] || die "the signature of ${f#"$stage"/} could not be verified: $(cat "$work/verify.problem")"
  [ "$status" = 0 ] ||
    { cat "$work/verify.log" >&2; die "the signature of ${f#"$stage"/} does not verify against ${ca_file:-$cert}"; }
  # osslsigncode reports a time stamp that does not verify, and succeeds all the same.
  [ -z "$timestamp_url" ] || grep -q "^Timestamp Server Signature verification: ok" "$work/verify.log" ||
    die "the time stamp of ${f#"$stage"/} does not verify against ${timestamp_ca_file:-the system roots} (--timestamp-ca-file)"
done
grep -qx "VERSION=$version"$'\r' "$stage/maint/maint.ini" || die "maint.ini does not announce $version"

# --- the first-install kit: what a shop copies into one folder, as a folder and as a zip
kit=$stage/kit
mkdir -p "$kit"
cp "$stage/Telemaintenance.exe" "$stage/maint/maint.ini" ${kit_files[@]+"${kit_files[@]}"} "$kit/"
# Notepad on older Windows reads only CR LF line ends.
sed 's/$/\r/' "$root/THIRD-PARTY-NOTICES.txt" >"$kit/THIRD-PARTY-NOTICES.txt"
# The shop's note, then the zip of the kit with it: the same bytes for the same files.
release_data kit-note "$kit" "$version" "$support_contact"
release_data kit-zip "$kit" "$stage/Telemaintenance-$version.zip" "$source_date"

# --- what anyone needs to check and rebuild it
cp "$work/vendor_certs.pem" "$stage/vendor_certs.pem"
# Checked from the source folder after a rebuild: sha256sum -c BUILD-SHA256.
echo "$build_sha  build/release/Telemaintenance.exe" >"$stage/BUILD-SHA256"
# Each value shell-quoted: the command is pasted into a shell, and must run as written whatever it holds.
q() { printf '%q' "$1"; }
cat >"$stage/BUILD-INFO" <<EOF
Télémaintenance $version
commit: $commit
unsigned Telemaintenance.exe: sha256 $build_sha

Built with these Debian packages (Debian 12's MinGW-w64 compiler, binutils, runtime and headers, CMake):
${toolchain:-(dpkg-query gave none: not a Debian machine)}
Signed and verified with ${signer:-an osslsigncode that does not tell its version} (the tools were tested with osslsigncode 2.9).
${min_update_version:+lowest update version: $min_update_version
}
To rebuild it, from a clone of that commit with vendor_certs.pem, BUILD-SHA256 and BUILD-INFO beside it,
on a machine with the same package versions (another compiler, runtime or linker gives other bytes):
  # prints nothing when they match; otherwise < the release's line, > this machine's
  diff <(grep '^toolchain: ' BUILD-INFO) <(dpkg-query -W -f='toolchain: \${Package} \${Version}\n' \\
    \$(sed -n 's/^toolchain: \([^ ]*\) .*/\1/p' BUILD-INFO) | sort)
  cmake --preset release -DTELEMAINT_VERSION=$(q "$version") -DTELEMAINT_UPDATE_BASE_URL=$(q "$update_url") \\
    -DTELEMAINT_SUPPORT_HOST=$(q "$support_host") -DTELEMAINT_VENDOR_SITE_URL=$(q "$site_url") \\
    ${min_update_version:+-DTELEMAINT_MIN_UPDATE_VERSION=$(q "$min_update_version") }-DTELEMAINT_VENDOR_CERT="\$PWD/vendor_certs.pem"
  cmake --build --preset release
  sha256sum -c BUILD-SHA256
EOF
(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | xargs -d '\n' sha256sum >"$work/SHA256SUMS")
mv "$work/SHA256SUMS" "$stage/SHA256SUMS"
(cd "$stage" && sha256sum --quiet -c SHA256SUMS) || die "SHA256SUMS does not check"

# --- written only now, all at once
mkdir -p "$out"
cp -R "$stage"/. "$out"/
tagged=""
if [ "$tag" = 1 ]; then
  git -C "$root" tag -a "v$version" -m "Télémaintenance $version" -m "unsigned Telemaintenance.exe: sha256 $build_sha" \
    "$head" || die "the release is written to $out, but the tag v$version could not be made"
  tagged=" tagged v$version"
fi
vendor_files=$(for f in "${kit_files[@]}"; do basename "$f"; done | paste -sd, - | sed 's/,/, /g')
cat <<EOF

Release $version written to $out (commit $commit$tagged):
  Telemaintenance-$version.zip   the first-install kit for the shops, also unpacked in kit/: the signed
                             program, maint.ini (the installed version), $vendor_files,
                             LISEZ-MOI.txt (the note for the shop) and THIRD-PARTY-NOTICES.txt
  Telemaintenance.exe        the signed program alone
  maint/UpdMaint.par         copy into $update_url on the web server first,
  maint/maint.ini            then this one: installed programs take the update with F6
  SHA256SUMS, BUILD-SHA256,  publish them with the release: anyone can check the files
  BUILD-INFO, vendor_certs.pem   (sha256sum -c SHA256SUMS) and rebuild it (BUILD-INFO)
unsigned build: sha256 $build_sha
EOF
if [ ${#in_field[@]} -eq 0 ]; then
  echo "no earlier release in ${field}${field_since:+ from $field_since on}: none was judged"
else
  echo "the releases in the field (${field}${field_since:+, from $field_since on}):"
  [ ${#field_takes[@]} -eq 0 ] || echo "  take it: ${field_takes[*]}"
  [ ${#field_same[@]} -eq 0 ] || echo "  run it already: ${field_same[*]}"
  for refusal in ${field_refuses[@]+"${field_refuses[@]}"}; do echo "  stranded: $refusal"; done
fi
[ -z "$min_update_version" ] || echo "it installs no update below $min_update_version"
