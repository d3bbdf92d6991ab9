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
#   VERSION   the version to announce; any text other than the installed one counts as new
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
case $version in
  "" | *$'\n'* | *$'\r'*) echo "publish_update: the version must be one non-empty line" >&2; exit 1 ;;
esac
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
