#!/usr/bin/env bash
# Publishes an update of Télémaintenance: signs the built executable with the vendor's key and writes the
# two files that the program fetches from its update address (…/maint/).
#
#   tools/publish_update.sh EXE VERSION KEY.pem CERT.pem OUT_DIR [TIMESTAMP_URL]
#
# tools/release.sh builds a release and calls this for its update files; on its own it publishes any
# build (the end-to-end tests publish a test build with it).
#
#   EXE       the built Telemaintenance.exe
#   VERSION   the version to announce: the executable's own file version (its TELEMAINT_VERSION), one
#             to four numbers ("2.1" for 2.1.0.0); installed programs refuse an update whose file
#             carries another, and take any version other than theirs, a lower one too
#   KEY.pem   the vendor's private key, CERT.pem its certificate (the one the program was built with,
#             TELEMAINT_VENDOR_CERT, or a renewed certificate on the same key)
#   OUT_DIR   receives UpdMaint.par (the signed executable) and maint.ini ([GLOBAL] VERSION=...);
#             copy both to the web server's maint/ folder, UpdMaint.par first
#   TIMESTAMP_URL an RFC 3161 time-stamp server (network): the signature then outlives the certificate
set -euo pipefail
if [ $# -ne 5 ] && [ $# -ne 6 ]; then
  sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
exe=$1 version=$2 key=$3 cert=$4 out=$5 timestamp_url=${6:-}
for f in "$exe" "$key" "$cert"; do
  [ -f "$f" ] || { echo "publish_update: no file $f" >&2; exit 1; }
done
# The rule of TELEMAINT_VERSION (CMakeLists.txt), which the program applies to what it is announced.
part='(0|[1-9][0-9]{0,4})'
if ! [[ $version =~ ^$part(\.$part){0,3}$ ]]; then
  echo "publish_update: version \"$version\": one to four numbers separated by dots (2.1, 2.1.3)" >&2
  exit 1
fi
# What installed programs check before they install it, with their own code (tools/host_tool.sh): the
# version resource that Windows reads names this program and holds VERSION as its file version.
# shellcheck source=tools/host_tool.sh
source "$(dirname "$0")/host_tool.sh"
checker=$(host_tool check_update_file) || exit 1
"$checker" "$exe" "$version" >/dev/null || {
  echo "publish_update: $exe cannot be published as version $version" >&2
  exit 1
}
# The key must be the certificate's: otherwise every installed program would refuse the update.
if [ "$(openssl x509 -in "$cert" -noout -pubkey)" != "$(openssl pkey -in "$key" -pubout)" ]; then
  echo "publish_update: $key is not the key of $cert" >&2
  exit 1
fi
mkdir -p "$out"
tmp="$out/UpdMaint.par.tmp"
rm -f "$tmp"
osslsigncode sign -certs "$cert" -key "$key" -h sha256 -n "Télémaintenance" ${timestamp_url:+-ts "$timestamp_url"} \
  -in "$exe" -out "$tmp" >/dev/null
mv -f "$tmp" "$out/UpdMaint.par"
printf '[GLOBAL]\r\nVERSION=%s\r\n' "$version" >"$out/maint.ini"
echo "published version $version: $out/UpdMaint.par, $out/maint.ini"
