#!/usr/bin/env bash
# The vendor's check of an update file (tools/check_update_file.cpp, built by tools/host_tool.sh), on
# small executables made here: what it prints, what it refuses and why, and tools/publish_update.sh
# refusing what installed programs would refuse.
#
#   check_update_file_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source "$(dirname "$0")/test_lib.sh"
source_dir=$1 work=$2
rm -rf "$work"
mkdir -p "$work"


# PE32 images whose one section holds a version resource: FILEVERSION 2.1.0.0, and a string table naming
# the program (OriginalFilename); each variant changes one thing.
python3 - "$work" <<'PY'
import struct, sys

def block(key, value=b"", value_length=0, typ=1, children=()):
    b = struct.pack("<HHH", 0, value_length, typ) + (key + "\0").encode("utf-16-le")
    b += b"\0" * (-len(b) % 4) + value
    for child in children:
        b += b"\0" * (-len(b) % 4) + child
    return struct.pack("<H", len(b)) + b[2:]

def text(key, value):
    return block(key, (value + "\0").encode("utf-16-le"), len(value) + 1)

def version_resource(version, strings):
    ms, ls = (version[0] << 16) | version[1], (version[2] << 16) | version[3]
    fixed = struct.pack("<13I", 0xFEEF04BD, 0x10000, ms, ls, ms, ls, 0x3F, 0, 4, 1, 0, 0, 0)
    children = []
    if strings is not None:
        table = block("040C04B0", children=[text(k, v) for k, v in strings])
        children.append(block("StringFileInfo", children=[table]))
    return block("VS_VERSION_INFO", fixed, len(fixed), 0, children)

def image(version=(2, 1, 0, 0), strings=(("OriginalFilename", "Telemaintenance.exe"),), languages=1):
    resource = version_resource(version, strings)
    va, raw = 0x1000, 0x200
    # Root (one type), type directory (name 1), name directory (its languages), data entry, resource.
    tree = struct.pack("<IIHHHH", 0, 0, 0, 0, 0, 1) + struct.pack("<II", 16, 0x80000000 | 24)
    tree += struct.pack("<IIHHHH", 0, 0, 0, 0, 0, 1) + struct.pack("<II", 1, 0x80000000 | 48)
    data_entry = 48 + 16 + 8 * languages
    tree += struct.pack("<IIHHHH", 0, 0, 0, 0, 0, languages)
    tree += b"".join(struct.pack("<II", 0x40C + i, data_entry) for i in range(languages))
    tree += struct.pack("<IIII", va + data_entry + 16, len(resource), 0, 0) + resource
    section = tree + b"\0" * (-len(tree) % 0x200)
    optional = struct.pack("<HBBIIIIIIIIIHHHHHHIIIIHHIIIIII", 0x10B, 0, 0, 0, 0, 0, 0, 0, 0, 0x400000, va,
                           0x200, 4, 0, 0, 0, 4, 0, 0, va + len(section), raw, 0, 2, 0, 0x100000,
                           0x1000, 0x100000, 0x1000, 0, 16)
    directories = [(0, 0)] * 16
    directories[2] = (va, len(tree))
    optional += b"".join(struct.pack("<II", *d) for d in directories)
    coff = struct.pack("<HHIIIHH", 0x14C, 1, 0, 0, 0, len(optional), 0x102)
    header = b"MZ" + b"\0" * 0x3A + struct.pack("<I", 0x40) + b"PE\0\0" + coff + optional
    header += struct.pack("<8sIIIIIIHHI", b".rsrc", len(tree), va, len(section), raw, 0, 0, 0, 0, 0x40000040)
    return header + b"\0" * (raw - len(header)) + section

samples = {
    "ours.exe": image(),
    "ours_2.1.3.exe": image(version=(2, 1, 3, 0)),
    "other.exe": image(strings=(("CompanyName", "Veltrane Logiciels"), ("OriginalFilename", "Caisse.exe"))),
    "nameless.exe": image(strings=(("CompanyName", "Veltrane Logiciels"),)),
    "no_strings.exe": image(strings=None),
    "two_languages.exe": image(languages=2),
}
for name, data in samples.items():
    open(sys.argv[1] + "/" + name, "wb").write(data)
open(sys.argv[1] + "/not_an_image.exe", "wb").write(b"MZ this is no program")
PY

# shellcheck source=tools/host_tool.sh
source "$source_dir/tools/host_tool.sh"
checker=$(host_tool check_update_file)

# check FILE [VERSION] -- EXPECTED_STATUS EXPECTED_STDOUT EXPECTED_IN_STDERR
check() {
  local args=() status=0
  while [ "$1" != -- ]; do
    args+=("$1")
    shift
  done
  shift
  "$checker" "${args[@]}" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = "$1" ] || fail "check_update_file ${args[*]}: exit $status, not $1 ($(cat "$work/err"))"
  [ "$(cat "$work/out")" = "$2" ] || fail "check_update_file ${args[*]}: printed \"$(cat "$work/out")\", not \"$2\""
  if [ -z "$3" ]; then
    [ ! -s "$work/err" ] || fail "check_update_file ${args[*]}: said \"$(cat "$work/err")\""
  else
    grep -qF -- "$3" "$work/err" || fail "check_update_file ${args[*]}: said \"$(cat "$work/err")\", without \"$3\""
  fi
}
ours=$'version 2.1\noriginal-filename Telemaintenance.exe'
check "$work/ours.exe" -- 0 "$ours" ""
check "$work/ours.exe" 2.1 -- 0 "$ours" ""
check "$work/ours.exe" 2.1.0.0 -- 0 "$ours" ""
check "$work/ours_2.1.3.exe" -- 0 $'version 2.1.3\noriginal-filename Telemaintenance.exe' ""
# The program's own reasons, as installed programs would show them.
check "$work/ours.exe" 2.2 -- 1 "$ours" "Mise à jour refusée : reçue 2.1, annoncée 2.2"
check "$work/ours.exe" 2.1beta -- 1 "$ours" "Mise à jour refusée : version annoncée invalide"
check "$work/other.exe" 2.1 -- 1 $'version 2.1\noriginal-filename Caisse.exe' \
  "Mise à jour refusée : fichier d'un autre programme"
check "$work/nameless.exe" 2.1 -- 1 $'version 2.1\noriginal-filename ' "Mise à jour refusée : fichier sans identité"
check "$work/no_strings.exe" 2.1 -- 1 $'version 2.1\noriginal-filename ' "Mise à jour refusée : fichier sans identité"
# Nothing to print from a file whose version Windows may read otherwise, or not at all.
check "$work/two_languages.exe" -- 1 "" "ambiguous version resource"
check "$work/two_languages.exe" 2.1 -- 1 "" "ambiguous version resource"
check "$work/not_an_image.exe" -- 1 "" "not a Windows executable"
check "$work/missing.exe" -- 1 "" "cannot read"
check -- 2 "" "usage"
check "$work/ours.exe" 2.1 more -- 2 "" "usage"
# For a script that words the rest itself: the reason alone, on standard output.
check --refusal "$work/ours.exe" 2.1 -- 0 "" ""
check --refusal "$work/ours.exe" 2.2 -- 1 "Mise à jour refusée : reçue 2.1, annoncée 2.2" ""
check --refusal "$work/other.exe" 2.1 -- 1 "Mise à jour refusée : fichier d'un autre programme. Le fichier \
téléchargé est le programme \"Caisse.exe\" (son nom d'origine), pas Telemaintenance.exe." ""
check --refusal "$work/not_an_image.exe" 2.1 -- 1 "not a Windows executable (PE32 or PE32+)" ""
check --refusal "$work/missing.exe" 2.1 -- 2 "" "cannot read"
check --refusal "$work/ours.exe" -- 2 "" "usage"

# The tool is built once for its sources, and again when they change.
[ "$(host_tool check_update_file)" = "$checker" ] || fail "a second build of unchanged sources"
[[ $(basename "$checker") =~ ^check_update_file-[0-9a-f]{16}$ ]] || fail "named $checker"
status=0
host_tool no_such_tool 2>"$work/err" || status=$?
[ "$status" = 1 ] && grep -q 'no tool "no_such_tool"' "$work/err" || fail "an unknown tool: exit $status, $(cat "$work/err")"

# The vendor's tool publishes only what installed programs would install.
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 -subj /CN=test -keyout "$work/key.pem" \
  -out "$work/cert.pem" 2>/dev/null
publish() {
  "$source_dir/tools/publish_update.sh" --cert "$work/cert.pem" --key "$work/key.pem" "$1" "$2" "$work/maint" \
    >"$work/out" 2>"$work/err"
}
for refused in "other.exe 2.1 fichier d'un autre programme" "nameless.exe 2.1 fichier sans identité" \
  "ours.exe 2.2 reçue 2.1, annoncée 2.2" "two_languages.exe 2.1 ambiguous version resource" \
  "ours.exe 02.1 version annoncée invalide" "ours.exe 2.1.0.0.0 version annoncée invalide"; do
  read -r file version reason <<<"$refused"
  rm -rf "$work/maint"
  status=0
  publish "$work/$file" "$version" || status=$?
  [ "$status" = 1 ] && [ ! -e "$work/maint/UpdMaint.par" ] && [ ! -e "$work/maint/maint.ini" ] &&
    grep -qF -- "$reason" "$work/err" || fail "publish_update $file $version: exit $status, $(cat "$work/err")"
done
# The one form of the command: the old positional one (EXE VERSION KEY CERT OUT_DIR) is refused, writing nothing.
rm -rf "$work/maint"
status=0
"$source_dir/tools/publish_update.sh" "$work/ours.exe" 2.1 "$work/key.pem" "$work/cert.pem" "$work/maint" \
  >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 2 ] && [ ! -e "$work/maint" ] || fail "the positional form: exit $status, $(cat "$work/err")"
publish "$work/ours.exe" 2.1 || fail "publish_update ours.exe 2.1: $(cat "$work/err")"
grep -q "VERSION=2.1" "$work/maint/maint.ini" 2>/dev/null || fail "publish_update ours.exe 2.1: no maint.ini"
"$checker" "$work/maint/UpdMaint.par" 2.1 >/dev/null || fail "the signed file is no longer read as version 2.1"

finish "check_update_file" "every sample judged as installed programs judge it; publish_update follows"
