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
# What the program compares it with: FILEVERSION in the executable's VS_FIXEDFILEINFO.
python3 - "$exe" "$version" <<'PY' || exit 1
import re, struct, sys
exe, version = sys.argv[1:]
data = open(exe, "rb").read()
# Its signature, where the key "VS_VERSION_INFO" and its padding come before it (the program's own code
# holds the signature's bytes too).
key = "VS_VERSION_INFO\0".encode("utf-16-le")
signatures = re.finditer(re.escape(struct.pack("<I", 0xFEEF04BD)), data)
at = next((m.start() for m in signatures if data[m.start() - 34:m.start() - 2] == key), -1)
if at < 0:
    sys.exit("publish_update: %s has no version resource: installed programs would refuse it" % exe)
ms, ls = struct.unpack_from("<2I", data, at + 8)
parts = [int(p) for p in version.split(".")] + [0] * (4 - len(version.split(".")))
if any(p > 65535 for p in parts):
    sys.exit("publish_update: version %s: each number must be at most 65535" % version)
found = "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
if (ms, ls) != ((parts[0] << 16) | parts[1], (parts[2] << 16) | parts[3]):
    sys.exit("publish_update: %s is version %s, not %s: installed programs would refuse it" % (exe, found, version))
PY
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
