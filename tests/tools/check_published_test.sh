#!/usr/bin/env bash
# tools/check_published.sh against a web server of its own on the loopback, serving the release in the
# right way and in the wrong ways a vendor meets: a stale maint.ini, the UpdMaint.par of another release,
# a missing file, a file signed by another key or for another program, a file changed after signing, a
# certificate whose revocation list never comes, maint.ini written by hand in shapes that Windows reads
# its own way, replies that the program's parser refuses though a common client takes them. The
# releases are small programs of the test's own that carry the product's version
# resource, published by tools/publish_update.sh and completed as tools/release.sh completes its folder:
# no build of the product is needed.
set -euo pipefail
# shellcheck source=tests/tools/test_lib.sh
source "$(dirname "$0")/test_lib.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)
check=$root/tools/check_published.sh
test_work "check_published test"

certificate "$work" vendor
certificate "$work" other
# A certificate that names its revocation list on a server that takes the connection and never answers.
timestamp_server silent
stalled_list=${server_url}vendor.crl
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -subj "/CN=Telemaintenance stalled" \
  -addext "crlDistributionPoints=URI:$stalled_list" -keyout "$work/stalled_key.pem" -out "$work/stalled_cert.pem" \
  2>/dev/null
# A certificate bought from a certification authority: its root is not what the release pins.
certificate "$work" root
openssl req -newkey rsa:2048 -nodes -subj "/CN=Telemaintenance bought" -keyout "$work/bought_key.pem" \
  -out "$work/bought.csr" 2>/dev/null
openssl x509 -req -in "$work/bought.csr" -CA "$work/root_cert.pem" -CAkey "$work/root_key.pem" -CAcreateserial \
  -days 3650 -out "$work/bought_cert.pem" 2>/dev/null

# program NAME VERSION ORIGINAL_FILENAME: a small i686 program whose version resource is the product's
# (resources/app.rc) with that file version and that name.
program() {
  local name=$1 version=$2 original=$3 commas
  commas=$(tr . , <<<"$version.0.0.0" | cut -d, -f1-4)
  cat >"$work/$name.rc" <<EOF
#pragma code_page(65001)
#include <winresrc.h>
VS_VERSION_INFO VERSIONINFO
FILEVERSION $commas
PRODUCTVERSION $commas
FILEFLAGSMASK VS_FFI_FILEFLAGSMASK
FILEFLAGS 0
FILEOS VOS_NT_WINDOWS32
FILETYPE VFT_APP
FILESUBTYPE VFT2_UNKNOWN
BEGIN
    BLOCK "StringFileInfo"
    BEGIN
        BLOCK "040C04B0"
        BEGIN
            VALUE "CompanyName", "Veltrane Logiciels"
            VALUE "FileDescription", "Télémaintenance"
            VALUE "FileVersion", "${commas//,/.}"
            VALUE "InternalName", "${original%.exe}"
            VALUE "OriginalFilename", "$original"
            VALUE "ProductName", "Télémaintenance"
            VALUE "ProductVersion", "${commas//,/.}"
        END
    END
    BLOCK "VarFileInfo"
    BEGIN
        VALUE "Translation", 0x040C, 1200
    END
END
EOF
  echo 'int main(void) { return 0; }' >"$work/$name.c"
  i686-w64-mingw32-windres "$work/$name.rc" -O coff -o "$work/$name.res"
  i686-w64-mingw32-gcc -Os -s -mwindows "$work/$name.c" "$work/$name.res" -o "$work/$name.exe"
}

# release DIR EXE VERSION SIGNER [PINS [FLOOR]]: a release folder as tools/release.sh writes it, pinning
# the signer's key and those of PINS (names of certificates, blank-separated), installing no version below
# FLOOR.
release() {
  local dir=$work/$1 exe=$work/$2.exe version=$3 signer=$4 pin
  "$root/tools/publish_update.sh" --cert "$work/${signer}_cert.pem" --key "$work/${signer}_key.pem" \
    "$exe" "$version" "$dir/maint" >/dev/null
  cp "$dir/maint/UpdMaint.par" "$dir/Telemaintenance.exe"
  cp "$work/${signer}_cert.pem" "$dir/vendor_certs.pem"
  for pin in ${5:-}; do cat "$work/${pin}_cert.pem" >>"$dir/vendor_certs.pem"; done
  echo "$(sha256sum <"$exe" | cut -d' ' -f1)  build/release/Telemaintenance.exe" >"$dir/BUILD-SHA256"
  echo "Télémaintenance $version" >"$dir/BUILD-INFO"
  [ -z "${6:-}" ] || echo "lowest update version: $6" >>"$dir/BUILD-INFO"
  (cd "$dir" && sha256sum Telemaintenance.exe maint/UpdMaint.par maint/maint.ini vendor_certs.pem BUILD-SHA256 \
    BUILD-INFO >SHA256SUMS)
}

program v20 2.0 Telemaintenance.exe
program v21 2.1 Telemaintenance.exe
program other_program 2.1 Autre.exe
release 2.1 v21 2.1 vendor
release 2.0 v20 2.0 vendor
release other-key v21 2.1 other
release bought v21 2.1 bought
release stalled v21 2.1 stalled
# Another program of the vendor's, signed with the same key by its own tools: tools/publish_update.sh
# refuses a file that is not this program.
osslsigncode sign -certs "$work/vendor_cert.pem" -key "$work/vendor_key.pem" -h sha256 -n Autre \
  -in "$work/other_program.exe" -out "$work/other-program.par" >/dev/null
# The release's update, changed after it was signed.
cp "$work/2.1/maint/UpdMaint.par" "$work/changed.par"
printf 'X' | dd of="$work/changed.par" bs=1 seek=600 conv=notrunc 2>/dev/null

# The releases in the field, three histories of a vendor's releases/ folder: a key rotation done right (2.1
# pins the old key and the new, 2.2 is signed by the new one), the same with 2.1 skipped, and a floor (2.2
# installs nothing below 2.1).
program v22 2.2 Telemaintenance.exe
program v23 2.3 Telemaintenance.exe
certificate "$work" next
release rotation/2.0 v20 2.0 vendor
release rotation/2.1 v21 2.1 vendor next
release rotation/2.2 v22 2.2 next
release skipped/2.0 v20 2.0 vendor
release skipped/2.2 v22 2.2 next
release floor/2.0 v20 2.0 vendor
release floor/2.1 v21 2.1 vendor
release floor/2.2 v22 2.2 vendor "" 2.1
release floor/2.3 v23 2.3 vendor
mkdir -p "$work/no-field"
# The update unsigned, and maint.ini announcing a version that holds a terminal's control sequence.
cp "$work/v21.exe" "$work/unsigned.par"
printf '[GLOBAL]\r\nVERSION=2.1\033[31m\a\r\n' >"$work/escape.ini"

# --- the web server: the port is the system's choice, read from the server's first line. It serves the
# folder www/, and under /raw/KIND/ the same files, but for maint.ini a reply that common clients take
# (curl among them) and the program refuses (KIND: two-locations, bare-cr, folded), a relocation to /maint/
# (moved), a status whose reason holds a terminal's control sequence (escape), or the file with caching
# headers (cache-day: a lifetime of one day; no-cache; uncached: no caching header at all, not even
# Last-Modified).
mkdir -p "$work/www/maint"
python3 -u - "$work/www" >"$work/server.log" 2>&1 <<'PY' &
import functools, http.server, os, sys
folder = sys.argv[1]
class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        parts = self.path.split("/")
        if len(parts) > 3 and parts[1] == "raw":
            kind, rest = parts[2], "/" + "/".join(parts[3:])
            if rest == "/maint/maint.ini":
                body = open(os.path.join(folder, "maint", "maint.ini"), "rb").read()
                length = b"Content-Length: %d\r\n" % len(body)
                head = {
                    "two-locations": b"HTTP/1.0 302 Found\r\nLocation: /maint/maint.ini\r\nLocation: /old/maint.ini\r\n",
                    "bare-cr": b"HTTP/1.0 200 OK\r\nX-A: a\r" + length,
                    "folded": b"HTTP/1.0 200 OK\r\nX-A: a\r\n b\r\n" + length,
                    "moved": b"HTTP/1.0 302 Found\r\nLocation: /maint/maint.ini\r\n",
                    "escape": b"HTTP/1.0 404 Not\x1b[2J Found\x07\r\nContent-Length: 0\r\n",
                    "cache-day": b"HTTP/1.0 200 OK\r\nCache-Control: max-age=86400\r\n" + length,
                    "no-cache": b"HTTP/1.0 200 OK\r\nCache-Control: no-cache\r\n" + length,
                    "uncached": b"HTTP/1.0 200 OK\r\n" + length,
                }[kind]
                self.wfile.write(head + b"\r\n" + (b"" if b" 302 " in head or b" 404 " in head else body))
                return
            self.path = rest
        super().do_GET()
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
print("Serving HTTP on 127.0.0.1 port %d (raw)" % server.server_address[1])
server.serve_forever()
PY
server=$!
test_server "$server"
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/^Serving HTTP on .* port \([0-9]*\) .*/\1/p' "$work/server.log")
  [ -n "$port" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
[ -n "$port" ] || { cat "$work/server.log" >&2; echo "check_published test: the web server did not start" >&2; exit 1; }
url=http://127.0.0.1:$port/maint/

# serve WHAT VERSION_FILE UPDATE_FILE: the two files the server's maint/ folder holds ("-": none)
serve() {
  rm -f "$work/www/maint/"*
  [ "$1" = - ] || cp "$1" "$work/www/maint/maint.ini"
  [ "$2" = - ] || cp "$2" "$work/www/maint/UpdMaint.par"
}

# maint.ini as vendors might write it by hand, each read here as installed programs read it (as Windows'
# profile functions read it, measured under Wine 8.0, but whatever the encoding): only the first [GLOBAL]
# section counts; a header without its "]" is no header, so that the keys below it stay in the section
# above; a line may end in CR or LF alone; a UTF-8 or UTF-16 mark changes nothing; a file with no VERSION
# at all (a web page) is not an empty one.
mkdir -p "$work/ini"
printf '[GLOBAL]\r\nOTHER=x\r\n[GLOBAL]\r\nVERSION=2.1\r\n' >"$work/ini/second_global.ini"
printf '[GLOBAL]\r\n[Notes\r\nVERSION=2.1\r\n' >"$work/ini/unclosed_below.ini"
printf '[GLOBAL\r\nVERSION=2.1\r\n' >"$work/ini/unclosed_global.ini"
printf '[GLOBAL]\rVERSION=2.1\r' >"$work/ini/cr_only.ini"
printf '[GLOBAL]\nVERSION=2.1\n' >"$work/ini/lf_only.ini"
printf '\xEF\xBB\xBF[GLOBAL]\r\nVERSION=2.1\r\n' >"$work/ini/utf8_mark.ini"
printf '\xFF\xFE' >"$work/ini/utf16.ini"
printf '[GLOBAL]\r\nVERSION=2.1\r\n' | iconv -f ASCII -t UTF-16LE >>"$work/ini/utf16.ini"
printf '[GLOBAL]\r\nVERSION=\r\n' >"$work/ini/empty_version.ini"
printf '<!DOCTYPE html>\n<html><body>Bienvenue</body></html>\n' >"$work/ini/web_page.ini"

# Each case: the files served, the status expected, the last line expected, a problem line expected
# before it (an empty pattern: no problem line at all), and the release checked with its options.
r21=$work/2.1/maint r20=$work/2.0/maint
cases=(
  "the release|$r21/maint.ini|$r21/UpdMaint.par|0|^shops pressing F6 get version 2\.1$||2.1"
  "a stale maint.ini|$r20/maint.ini|$r21/UpdMaint.par|1|^shops pressing F6 get nothing new: maint.ini announces 2\.0, but installed programs refuse UpdMaint.par: \"Mise à jour refusée : reçue 2\.1, annoncée 2\.0\"|maint\.ini is not the release's|2.1"
  "the older release's UpdMaint.par|$r21/maint.ini|$r20/UpdMaint.par|1|^shops pressing F6 get nothing new: maint.ini announces 2\.1, but installed programs refuse UpdMaint.par: \"Mise à jour refusée : reçue 2\.0, annoncée 2\.1\"|UpdMaint\.par is not the release's|2.1"
  "the older release whole|$r20/maint.ini|$r20/UpdMaint.par|1|^shops pressing F6 get version 2\.0, which is not the release in .* \(2\.1\)$|maint\.ini is not the release's|2.1"
  "a release signed by another key|$r21/maint.ini|$work/other-key/maint/UpdMaint.par|1|refuse UpdMaint.par: \"Mise à jour refusée : signée par un autre éditeur\" \(it is signed by a key that the release does not pin|UpdMaint\.par is not the release's|2.1"
  "an unsigned update|$r21/maint.ini|$work/unsigned.par|1|refuse UpdMaint.par: \"Mise à jour refusée : fichier non signé\" \(it is not signed\)$|UpdMaint\.par is not the release's|2.1"
  "another program signed by the vendor's key|$r21/maint.ini|$work/other-program.par|1|refuse UpdMaint.par: \"Mise à jour refusée : fichier d'un autre programme|UpdMaint\.par is not the release's|2.1"
  "the update changed after signing|$r21/maint.ini|$work/changed.par|1|refuse UpdMaint.par: \"Mise à jour refusée : signature invalide\" \(the file was changed after it was signed|UpdMaint\.par is not the release's|2.1"
  "no UpdMaint.par|$r21/maint.ini|-|1|^shops pressing F6 get nothing new: maint.ini announces 2\.1, but UpdMaint.par: the server answers 404|UpdMaint\.par: the server answers 404 .*Erreur : 404|2.1"
  "no maint.ini|-|$r21/UpdMaint.par|1|^shops pressing F6 get nothing new: maint.ini: the server answers 404|maint\.ini: the server answers 404|2.1"
  "a bought certificate, checked against its root|$work/bought/maint/maint.ini|$work/bought/maint/UpdMaint.par|0|^shops pressing F6 get version 2\.1$||bought --ca-file $work/root_cert.pem"
  "a second [GLOBAL] section holding the version|$work/ini/second_global.ini|$r21/UpdMaint.par|1|^shops pressing F6 get nothing new: maint.ini holds no version: no VERSION key in its first \\[GLOBAL\\] section \\(installed programs show \"Mise à jour impossible : fichier de version illisible\"\\)$|maint\.ini is not the release's|2.1"
  "a header without its ] above the version|$work/ini/unclosed_below.ini|$r21/UpdMaint.par|1|^shops pressing F6 get version 2\\.1, the release's, though what is served is not byte for byte the release$|maint\.ini is not the release's|2.1"
  "the [GLOBAL] header without its ]|$work/ini/unclosed_global.ini|$r21/UpdMaint.par|1|^shops pressing F6 get nothing new: maint.ini holds no version: no VERSION key in its first \\[GLOBAL\\] section \\(installed programs show \"Mise à jour impossible : fichier de version illisible\"\\)$|maint\.ini is not the release's|2.1"
  "maint.ini with lines ending in CR alone|$work/ini/cr_only.ini|$r21/UpdMaint.par|1|^shops pressing F6 get version 2\\.1, the release's, though what is served is not byte for byte the release$|maint\.ini is not the release's|2.1"
  "maint.ini with lines ending in LF alone|$work/ini/lf_only.ini|$r21/UpdMaint.par|1|^shops pressing F6 get version 2\\.1, the release's, though what is served is not byte for byte the release$|maint\.ini is not the release's|2.1"
  "maint.ini saved with a UTF-8 mark|$work/ini/utf8_mark.ini|$r21/UpdMaint.par|1|^shops pressing F6 get version 2\\.1, the release's, though what is served is not byte for byte the release$|maint\.ini is not the release's|2.1"
  "maint.ini saved in UTF-16 with its mark|$work/ini/utf16.ini|$r21/UpdMaint.par|1|^shops pressing F6 get version 2\\.1, the release's, though what is served is not byte for byte the release$|maint\.ini is not the release's|2.1"
  "a VERSION left empty|$work/ini/empty_version.ini|$r21/UpdMaint.par|1|^shops pressing F6 get nothing new: maint.ini announces no version \\(installed programs say \"Version à jour\"\\)$|maint\.ini is not the release's|2.1"
  "a web page in maint.ini's place|$work/ini/web_page.ini|$r21/UpdMaint.par|1|^shops pressing F6 get nothing new: maint.ini holds no version: no VERSION key in its first \\[GLOBAL\\] section \\(installed programs show \"Mise à jour impossible : fichier de version illisible\"\\)$|maint\.ini is not the release's|2.1"
  "a certificate whose revocation list never comes|$work/stalled/maint/maint.ini|$work/stalled/maint/UpdMaint.par|1|^cannot tell what shops pressing F6 get: the signature of UpdMaint.par could not be checked: the revocation list $stalled_list did not answer within 2 seconds$||stalled --crl-timeout 2"
  "maint.ini relocated, as the program follows it|$r21/maint.ini|$r21/UpdMaint.par|0|^shops pressing F6 get version 2\.1$||2.1 --update-url ${url%/maint/}/raw/moved/maint/"
  "a relocation to two addresses|$r21/maint.ini|$r21/UpdMaint.par|1|^shops pressing F6 get nothing new: maint.ini: a reply that installed programs refuse \(installed programs show \"Erreur : 502 Redirection vers deux adresses\"\)$|maint\.ini: a reply|2.1 --update-url ${url%/maint/}/raw/two-locations/maint/"
  "a head with a bare CR|$r21/maint.ini|$r21/UpdMaint.par|1|installed programs show \"Erreur : 502 Retour chariot isolé dans la réponse\"\)$|maint\.ini: a reply|2.1 --update-url ${url%/maint/}/raw/bare-cr/maint/"
  "a folded header|$r21/maint.ini|$r21/UpdMaint.par|1|installed programs show \"Erreur : 502 En-tête de réponse sur plusieurs lignes\"\)$|maint\.ini: a reply|2.1 --update-url ${url%/maint/}/raw/folded/maint/"
  "no server at the update address|$r21/maint.ini|$r21/UpdMaint.par|1|^shops pressing F6 get nothing new: maint.ini: 127\.0\.0\.1:1: Connection refused \(installed programs show \"Erreur : 404 Connexion refusée par le serveur\"\)$|UpdMaint\.par: 127\.0\.0\.1:1: Connection refused|2.1 --update-url http://127.0.0.1:1/maint/"
  "a bought certificate, checked without its root|$work/bought/maint/maint.ini|$work/bought/maint/UpdMaint.par|1|^cannot tell what shops pressing F6 get: the signature of UpdMaint.par could not be checked against .*vendor_certs.pem .*--ca-file$||bought"
)
# The tools that check_published.sh builds on first use, built before any case is timed: under load their
# compiling took one case past its bound.
# shellcheck source=tools/host_tool.sh
source "$root/tools/host_tool.sh"
for tool in check_address check_update_file check_version fetch_update_file read_version_file update_line; do
  host_tool "$tool" >/dev/null || fail "tools/$tool.cpp does not build"
done
for entry in "${cases[@]}"; do
  IFS='|' read -r what version_file update_file status last problem checked <<<"$entry"
  read -ra checked <<<"$checked"
  serve "$version_file" "$update_file"
  got=0 start=$SECONDS
  "$check" --update-url "$url" --field "$work/no-field" "${checked[@]:1}" "$work/${checked[0]}" >"$work/out" 2>&1 || got=$?
  if [ "$got" != "$status" ]; then
    fail "$what: status $got, not $status: $(cat "$work/out")"
  elif ! tail -1 "$work/out" | grep -qE -e "$last"; then
    fail "$what: the last line is \"$(tail -1 "$work/out")\", not /$last/"
  elif [ -n "$problem" ] && ! head -n -1 "$work/out" | grep -qE -e "$problem"; then
    fail "$what: no problem line /$problem/ in: $(cat "$work/out")"
  elif [ -z "$problem" ] && [ "$(grep -vc '^caching: ' "$work/out")" != 1 ]; then
    fail "$what: more than its verdict: $(cat "$work/out")"
  elif [ $((SECONDS - start)) -gt 30 ]; then
    fail "$what: $((SECONDS - start)) s"
  else
    echo "as expected: $what: $(tail -1 "$work/out")"
  fi
done

# The releases in the field: what the installed program of each makes of what is served. Each case: the
# release served and checked, the status, the last line, the lines expected about the field (;-separated),
# and more options.
field_cases=(
  "a rotation done right, the field from 2.1 on|rotation/2.2|0|^shops pressing F6 get version 2\.2$|^release 2\.1 \(.*/rotation/2\.1\) takes it$|--field-since 2.1"
  "a rotation done right, shops still running 2.0|rotation/2.2|1|^shops pressing F6 get version 2\.2; shops still running 2\.0 refuse it \(above\)$|^release 2\.0 \(.*/rotation/2\.0\) refuses it: \"Mise à jour refusée : signée par un autre éditeur\" \(it is signed by a key that release 2\.0 does not pin;^release 2\.1 \(.*\) takes it$|"
  "the release that pins both keys|rotation/2.1|1|^shops pressing F6 get version 2\.1; shops still running 2\.2 refuse it|^release 2\.0 \(.*\) takes it$;^release 2\.2 \(.*\) refuses it: \"Mise à jour refusée : signée par un autre éditeur\"|"
  "a rotation skipped|skipped/2.2|1|^shops pressing F6 get version 2\.2; shops still running 2\.0 refuse it \(above\)$|^release 2\.0 \(.*/skipped/2\.0\) refuses it: \"Mise à jour refusée : signée par un autre éditeur\"|"
  "an older release served again, the field with a floor|floor/2.0|1|^shops pressing F6 get version 2\.0; shops still running 2\.2 refuse it \(above\)$|^release 2\.1 \(.*\) takes it$;^release 2\.2 \(.*\) refuses it: \"Mise à jour refusée : version plus ancienne que 2\.1\" \(it installs no version below 2\.1\)$;^release 2\.3 \(.*\) takes it$|"
  "the floor's own version served|floor/2.1|0|^shops pressing F6 get version 2\.1$|^release 2\.0 \(.*\) takes it$;^release 2\.2 \(.*\) takes it$;^release 2\.3 \(.*\) takes it$|"
)
for entry in "${field_cases[@]}"; do
  IFS='|' read -r what served status last lines options <<<"$entry"
  read -ra options <<<"$options"
  serve "$work/$served/maint/maint.ini" "$work/$served/maint/UpdMaint.par"
  got=0
  "$check" --update-url "$url" ${options[@]+"${options[@]}"} "$work/$served" >"$work/out" 2>&1 || got=$?
  ok=1
  [ "$got" = "$status" ] || { fail "$what: status $got, not $status: $(cat "$work/out")"; ok=0; }
  tail -1 "$work/out" | grep -qE -e "$last" || { fail "$what: the last line is \"$(tail -1 "$work/out")\", not /$last/"; ok=0; }
  IFS=';' read -ra expected <<<"$lines"
  for line in "${expected[@]}"; do
    grep -qE -e "$line" "$work/out" || { fail "$what: no line /$line/ in: $(cat "$work/out")"; ok=0; }
  done
  # Each release of the field but the one checked is told, once.
  [ "$(grep -c '^release ' "$work/out")" = "${#expected[@]}" ] ||
    { fail "$what: $(grep -c '^release ' "$work/out") lines about the field, not ${#expected[@]}: $(cat "$work/out")"; ok=0; }
  [ "$ok" = 0 ] || echo "as expected: $what: $(grep '^release ' "$work/out" | sed 's/ ([^)]*)//' | paste -sd';')"
done

# What a server wrote reaches the terminal escaped: a reason phrase and an announced version that hold a
# control sequence (ESC [ 2J clears the screen, BEL rings).
for entry in "a reason phrase|$r21/maint.ini|${url%/maint/}/raw/escape/maint/|Erreur : 404 Not\\\\x1b\[2J Found\\\\x07" \
  "an announced version|$work/escape.ini|$url|maint.ini announces 2\.1\\\\x1b\[31m\\\\x07, but"; do
  IFS='|' read -r what version_file address pattern <<<"$entry"
  serve "$version_file" "$r21/UpdMaint.par"
  "$check" --update-url "$address" --field "$work/no-field" "$work/2.1" >"$work/out" 2>&1 || true
  if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$work/out"; then
    fail "$what: a control character reaches the terminal: $(od -c "$work/out" | head -5)"
  elif ! grep -qE -e "$pattern" "$work/out"; then
    fail "$what: no /$pattern/ in: $(cat "$work/out")"
  else
    echo "as expected: $what, escaped: $(grep -oE -e "$pattern" "$work/out")"
  fi
done

# Caching: how long a cache on the way may keep each file, and what to do when maint.ini may stay too long.
advice="after a release, shops behind such a cache may be told the old version that long: serve it with Cache-Control: max-age=300 or less"
for entry in "a lifetime of one day|cache-day|^caching: maint\.ini: caches may keep the copy they hold for up to 1 day \(Cache-Control: max-age=86400\); $advice$" \
  "no caching header at all|uncached|^caching: maint\.ini: caches may keep it as long as they choose \(no Cache-Control, Expires or Last-Modified\); $advice$" \
  "no-cache|no-cache|^caching: maint\.ini: caches ask the server again each time \(Cache-Control: no-cache\)$" \
  "the files as Python's server serves them|-|^caching: UpdMaint\.par: caches may keep the copy they hold for up to 1 day \(no lifetime given: a tenth of the time since Last-Modified: .*\)$"; do
  IFS='|' read -r what kind pattern <<<"$entry"
  serve "$r21/maint.ini" "$r21/UpdMaint.par"
  address=$url
  [ "$kind" = - ] || address=${url%/maint/}/raw/$kind/maint/
  # Published ten days ago: a tenth of that is a day.
  touch -d "10 days ago" "$work/www/maint/UpdMaint.par"
  got=0
  "$check" --update-url "$address" --field "$work/no-field" "$work/2.1" >"$work/out" 2>&1 || got=$?
  if [ "$got" != 0 ] || ! grep -qE -e "$pattern" "$work/out"; then
    fail "caching, $what: status $got, no /$pattern/ in: $(cat "$work/out")"
  else
    echo "as expected: caching, $what: $(grep -E -e "$pattern" "$work/out" | cut -c1-110)"
  fi
done

# Not a release folder: said, with status 2.
serve "$r21/maint.ini" "$r21/UpdMaint.par"
got=0
"$check" --update-url "$url" "$work/www" >"$work/out" 2>&1 || got=$?
if [ "$got" != 2 ] || ! grep -q "not a release folder" "$work/out"; then
  fail "a folder that is not a release: status $got: $(cat "$work/out")"
fi

finish "check_published test" "the release is told apart from each wrong publication"
