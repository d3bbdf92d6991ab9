#!/usr/bin/env bash
# Makes a release of Télémaintenance: builds the product with the vendor's settings, checks it, signs it,
# and writes what the vendor hands out and publishes.
#
#   tools/release.sh --version V --cert CERT.pem --key KEY.pem --update-url URL \
#                    --support-host HOST --site-url URL --out DIR \
#                    [--pin CERTS.pem] [--ca-file CA.pem] [--timestamp-url URL] [--allow-dirty]
#
#   --version        the version built into the program and announced in maint.ini: one to four numbers
#                    separated by dots (2.1, 2.1.3)
#   --cert, --key    the vendor's code-signing certificate (PEM; intermediate certificates may follow
#                    it) and its private key; the program pins the certificate's key
#   --update-url     where the update files are published: http://host[:port]/.../maint/, without user,
#                    query or fragment
#   --support-host   the support server that winvnc.exe connects out to: a host name or IPv4 address
#   --site-url       the vendor's web site, opened by a click on the logo: http:// or https://, without
#                    user, query or fragment
#                    (the three are judged by the program's own rule, tools/check_address.cpp, built
#                    by tools/host_tool.sh with the machine's c++ or CXX_FOR_BUILD; a path holds
#                    letters, digits, -._~/ and %XX escapes only)
#   --out            a new or empty folder for the release
#   --pin            more certificates whose keys the program accepts (a key rotation: the next key)
#   --ca-file        the root that issued --cert, to verify the signatures against (default: --cert,
#                    which suits a certificate of the vendor's own)
#   --timestamp-url  an RFC 3161 time-stamp server: the signature then stays valid on Windows after the
#                    certificate expires (needs the network; a real release should use one)
#   --allow-dirty    build a tree with uncommitted changes (its release cannot be rebuilt from a commit)
#
# It builds the release preset in a new build folder, checks that the product is a PE32 GUI executable
# within its size budget that imports only system DLLs and carries the pinned certificates and the
# version, signs it with the key (the same signed file is the first distribution and the update), verifies
# the signatures, and writes into DIR:
#   Telemaintenance.exe   signed, for the first installation
#   maint/UpdMaint.par    the same signed executable, and maint/maint.ini announcing the version
#   SHA256SUMS            the hashes of the files in DIR (sha256sum -c SHA256SUMS, from DIR)
#   BUILD-SHA256          the hash of the unsigned build, which anyone who rebuilds compares with
#   vendor_certs.pem      the certificates compiled in, and BUILD-INFO: how to rebuild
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

version="" cert="" key="" update_url="" support_host="" site_url="" out="" pins=() ca_file="" timestamp_url=""
allow_dirty=0
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help) usage ;;
    --allow-dirty)
      allow_dirty=1
      shift
      continue
      ;;
    --version | --cert | --key | --update-url | --support-host | --site-url | --out | --pin | --ca-file | --timestamp-url)
      [ $# -ge 2 ] || die "$1 needs a value"
      ;;
    *) die "unknown option \"$1\" (tools/release.sh --help)" ;;
  esac
  case $1 in
    --version) version=$2 ;;
    --cert) cert=$2 ;;
    --key) key=$2 ;;
    --update-url) update_url=$2 ;;
    --support-host) support_host=$2 ;;
    --site-url) site_url=$2 ;;
    --out) out=$2 ;;
    --pin) pins+=("$2") ;;
    --ca-file) ca_file=$2 ;;
    --timestamp-url) timestamp_url=$2 ;;
  esac
  shift 2
done

# --- every check on the input comes before anything is built or written
missing=()
for option in version cert key update_url support_host site_url out; do
  [ -n "${!option}" ] || missing+=("--${option//_/-}")
done
[ ${#missing[@]} -eq 0 ] || die "missing ${missing[*]} (tools/release.sh --help)"

case $version in *$'\n'* | *$'\r'*) die "the version must be one line" ;; esac
# The same rule as TELEMAINT_VERSION in CMakeLists.txt; the program compares the announced text as is.
part='(0|[1-9][0-9]{0,4})'
[[ $version =~ ^$part(\.$part){0,3}$ ]] ||
  die "version \"$version\": one to four numbers separated by dots, without leading zeros (2.1, 2.1.3)"
for n in ${version//./ }; do
  [ "$n" -le 65535 ] || die "version \"$version\": each number must be at most 65535"
done
[[ $timestamp_url != *[[:space:]\"\\]* ]] || die "\"$timestamp_url\": no blank, quote or backslash in an address"
# The addresses built into the program are judged by the program's own rule (src/core/built_in_address.h),
# as configure judges them: no release may carry one that the program would refuse or cut.
# shellcheck source=tools/host_tool.sh
source "$root/tools/host_tool.sh"
checker=$(host_tool check_address) || die "the address checker could not be built"
if ! problems=$("$checker" update-url "$update_url" site-url "$site_url" support-host "$support_host" 2>&1); then
  sed 's/^/release: --/' <<<"$problems" >&2
  exit 1
fi

for f in "$cert" "$key" ${pins[@]+"${pins[@]}"} ${ca_file:+"$ca_file"}; do
  [[ -f $f && -r $f ]] || die "no readable file $f"
done
cert_pubkey=$(openssl x509 -in "$cert" -noout -pubkey 2>/dev/null) || die "$cert is not a PEM certificate"
key_pubkey=$(openssl pkey -in "$key" -pubout 2>/dev/null) || die "$key is not a PEM private key"
# Otherwise every installed program would refuse what this key signs.
[ "$cert_pubkey" = "$key_pubkey" ] || die "$key is not the key of $cert"
for f in ${pins[@]+"${pins[@]}"}; do
  openssl x509 -in "$f" -noout 2>/dev/null || die "$f is not a PEM certificate"
  ! grep -q "PRIVATE KEY" "$f" || die "$f holds a private key: --pin takes certificates only"
done

if [ -e "$out" ]; then
  [ -d "$out" ] || die "$out exists and is not a folder"
  if [ -e "$out/Telemaintenance.exe" ] || [ -e "$out/maint" ] || [ -e "$out/SHA256SUMS" ] ||
    [ -e "$out/BUILD-SHA256" ]; then
    die "$out already holds a release: choose a new folder"
  fi
  [ -z "$(ls -A "$out")" ] || die "$out is not empty: choose a new or empty folder"
fi

commit=unknown
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  commit=$(git -C "$root" rev-parse HEAD)
  if [ -n "$(git -C "$root" status --porcelain)" ]; then
    [ "$allow_dirty" = 1 ] || die "the tree has uncommitted changes: commit them, so that the release can be rebuilt (--allow-dirty builds it all the same)"
    commit="$commit with uncommitted changes"
  fi
fi

# --- build
work=$(mktemp -d "${TMPDIR:-/tmp}/telemaint-release.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The pinned certificates: the signing certificate (not the intermediates that may follow it, whose keys
# sign certificates, not programs), then those of --pin. The file is part of the build's input.
python3 - "$work/vendor_certs.pem" "$cert" ${pins[@]+"${pins[@]}"} <<'PY'
import re, sys
out, signing, *pins = sys.argv[1:]
def blocks(path):
    text = open(path, "rb").read().replace(b"\r\n", b"\n")
    return re.findall(rb"-----BEGIN CERTIFICATE-----\n.*?-----END CERTIFICATE-----\n?", text, re.S)
chosen = blocks(signing)[:1] + [b for p in pins for b in blocks(p)]
open(out, "wb").write(b"".join(b if b.endswith(b"\n") else b + b"\n" for b in chosen))
PY

build=$work/build
settings=(-DTELEMAINT_VERSION="$version" -DTELEMAINT_UPDATE_BASE_URL="$update_url"
  -DTELEMAINT_SUPPORT_HOST="$support_host" -DTELEMAINT_VENDOR_SITE_URL="$site_url")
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
python3 - "$exe" "$work/vendor_certs.pem" "$version" <<'PY' || die "the product does not carry what it was built with"
import re, sys
exe, certs, version = sys.argv[1:]
data = open(exe, "rb").read()
for block in re.findall(rb"-----BEGIN CERTIFICATE-----.*?-----END CERTIFICATE-----", open(certs, "rb").read(), re.S):
    if block not in data:
        sys.exit("release: a pinned certificate is not compiled in")
parts = [int(p) for p in version.split(".")] + [0] * (4 - len(version.split(".")))
quad = ".".join(map(str, parts))
if ('name="Telemaintenance" version="%s"' % quad).encode() not in data:
    sys.exit("release: the manifest's version is not %s" % quad)
if ("V %d.%d" % (parts[0], parts[1])).encode() not in data:
    sys.exit("release: the version label is not V %d.%d" % (parts[0], parts[1]))
PY
build_sha=$(sha256sum <"$exe" | cut -d' ' -f1)

# --- signing: the second half is tools/publish_update.sh, which writes maint/
stage=$work/out
mkdir -p "$stage/maint"
"$root/tools/publish_update.sh" "$exe" "$version" "$key" "$cert" "$stage/maint" ${timestamp_url:+"$timestamp_url"} \
  >/dev/null || die "signing failed"
cp "$stage/maint/UpdMaint.par" "$stage/Telemaintenance.exe"
for f in "$stage/Telemaintenance.exe" "$stage/maint/UpdMaint.par"; do
  osslsigncode verify -CAfile "${ca_file:-$cert}" -in "$f" >"$work/verify.log" 2>&1 ||
    { cat "$work/verify.log" >&2; die "the signature of ${f#"$stage"/} does not verify against ${ca_file:-$cert}"; }
done
grep -qx "VERSION=$version"$'\r' "$stage/maint/maint.ini" || die "maint.ini does not announce $version"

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

To rebuild it, from a clone of that commit with vendor_certs.pem and BUILD-SHA256 beside it:
  cmake --preset release -DTELEMAINT_VERSION=$(q "$version") -DTELEMAINT_UPDATE_BASE_URL=$(q "$update_url") \\
    -DTELEMAINT_SUPPORT_HOST=$(q "$support_host") -DTELEMAINT_VENDOR_SITE_URL=$(q "$site_url") \\
    -DTELEMAINT_VENDOR_CERT="\$PWD/vendor_certs.pem"
  cmake --build --preset release
  sha256sum -c BUILD-SHA256
EOF
(cd "$stage" && sha256sum Telemaintenance.exe maint/UpdMaint.par maint/maint.ini vendor_certs.pem BUILD-SHA256 \
  BUILD-INFO >SHA256SUMS)
(cd "$stage" && sha256sum --quiet -c SHA256SUMS) || die "SHA256SUMS does not check"

# --- written only now, all at once
mkdir -p "$out"
cp -R "$stage"/. "$out"/
cat <<EOF

Release $version written to $out (commit $commit):
  Telemaintenance.exe        signed, for the first installation: hand it out with winvnc.exe and a copy
                             of maint/maint.ini (the installed version) beside it
  maint/UpdMaint.par         copy into $update_url on the web server first,
  maint/maint.ini            then this one: installed programs take the update with F6
  SHA256SUMS, BUILD-SHA256,  publish them with the release: anyone can check the files
  BUILD-INFO, vendor_certs.pem   (sha256sum -c SHA256SUMS) and rebuild it (BUILD-INFO)
unsigned build: sha256 $build_sha
EOF
