#!/usr/bin/env bash
# Publishes an update of Télémaintenance: signs the built executable with the vendor's key and writes the
# two files that the program fetches from its update address (…/maint/).
#
#   tools/publish_update.sh SIGNING-KEY [--timestamp-url URL [--timestamp-timeout SECONDS]] EXE VERSION OUT_DIR
#
# tools/release.sh builds a release and writes its update files as this does (tools/signing_key.sh); on
# its own it publishes any build (the end-to-end tests publish a test build with it).
#
#   SIGNING-KEY  the vendor's key and certificate (the one the program was built with,
#                TELEMAINT_VENDOR_CERT, or a renewed certificate on the same key), one of:
#                  --cert CERT.pem --key KEY.pem      PEM files (intermediate certificates may follow it)
#                  --pkcs12 FILE                      a PKCS#12 (.pfx) file: certificate and key
#                  --key pkcs11:URI --pkcs11-module LIB [--cert CERT.pem]
#                                                     a key on a token or HSM; the certificate from
#                                                     --cert, or else read from the token
#                and --pass-file FILE: the key's or the file's passphrase, or the token's PIN (one line)
#   EXE          the built Telemaintenance.exe
#   VERSION      the version to announce: the executable's own file version (its TELEMAINT_VERSION), one
#                to four numbers ("2.1" for 2.1.0.0); installed programs refuse an update whose file
#                carries another, and take any version other than theirs, a lower one too
#   OUT_DIR      receives UpdMaint.par (the signed executable) and maint.ini ([GLOBAL] VERSION=...);
#                copy both to the web server's maint/ folder, UpdMaint.par first
#   --timestamp-url      an RFC 3161 time-stamp server (network): the signature then outlives the
#                        certificate; a server that has not answered within --timestamp-timeout
#                        seconds (default 60) ends it, with nothing written
# On bad input it says why and writes nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
die() {
  echo "publish_update: $*" >&2
  exit 1
}
usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
  exit 2
}
source "$root/tools/signing_key.sh"

timestamp_url="" timestamp_timeout=60 positional=()
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help) usage ;;
    --*)
      [ $# -ge 2 ] || die "$1 needs a value"
      case $1 in
        --timestamp-url) timestamp_url=$2 ;;
        --timestamp-timeout) timestamp_timeout=$2 ;;
        *) signing_option "$1" "$2" || die "unknown option \"$1\" (tools/publish_update.sh --help)" ;;
      esac
      shift 2
      ;;
    *)
      positional+=("$1")
      shift
      ;;
  esac
done
# The old form put the key and the certificate among the files: said in one line, with the new form, rather
# than with the whole help.
if [ ${#positional[@]} = 5 ] && [ -z "$signing_key$signing_cert_file$signing_pkcs12" ]; then
  echo "publish_update: the form EXE VERSION KEY.pem CERT.pem OUT_DIR has changed; now: tools/publish_update.sh --cert ${positional[3]} --key ${positional[2]} ${positional[0]} ${positional[1]} ${positional[4]} (tools/publish_update.sh --help)" >&2
  exit 2
fi
[ ${#positional[@]} = 3 ] || usage
exe=${positional[0]} version=${positional[1]} out=${positional[2]}
[ -f "$exe" ] || die "no file $exe"
[[ $timestamp_timeout =~ ^[1-9][0-9]{0,3}$ ]] || die "--timestamp-timeout $timestamp_timeout: a number of seconds"
# What installed programs check before they install it, with their own code (tools/host_tool.sh): VERSION
# is a version number, and the version resource that Windows reads names this program and holds VERSION
# as its file version.
# shellcheck source=tools/host_tool.sh
source "$(dirname "$0")/host_tool.sh"
checker=$(host_tool check_update_file) || exit 1
"$checker" "$exe" "$version" >/dev/null || {
  echo "publish_update: $exe cannot be published as version $version" >&2
  exit 1
}
# The key must be the certificate's: otherwise every installed program would refuse the update.
work=$(mktemp -d "${TMPDIR:-/tmp}/telemaint-publish.XXXXXX")
trap 'rm -rf "$work"' EXIT
signing_check "$work"
signing_sign "$exe" "$work/UpdMaint.par" "$timestamp_url" "$timestamp_timeout"
signing_publish "$work/UpdMaint.par" "$version" "$out"
echo "published version $version: $out/UpdMaint.par, $out/maint.ini"
