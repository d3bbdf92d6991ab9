#!/usr/bin/env python3
"""The data of the vendor's tools: what tools/release.sh, tools/check_published.sh and tools/signing_key.sh
read, check and write, while the shell runs the commands. Standard library only.

    release_data.py support-contact TEXT
        status 0 when TEXT is one line of at most 200 characters, none of Unicode's class C (controls,
        formats, ...), 1 otherwise
    release_data.py pinned-certificates OUT SIGNING_CERT [PIN...]
        writes OUT, the certificates the program pins: the first of SIGNING_CERT (not the intermediates
        that may follow it), then every one of the PIN files
    release_data.py product-carries EXE CERTIFICATES QUAD
        status 1, saying what is missing, unless EXE carries each certificate of CERTIFICATES, the manifest
        version QUAD (2.1.0.0) and the version label V 2.1
    release_data.py kit-note KIT VERSION CONTACT
        writes KIT/LISEZ-MOI.txt, the shop's note (UTF-8 with its mark, CR LF line ends)
    release_data.py kit-zip KIT ARCHIVE SOURCE_DATE
        writes ARCHIVE, the zip of the files of KIT, the same bytes for the same files and SOURCE_DATE
    release_data.py listed-hash SHA256SUMS NAME...
        prints, for each NAME, a line with the hash that SHA256SUMS gives for it (empty when it names none)
    release_data.py split-certificates PEM DIR
        writes each certificate of PEM into DIR/1.pem, DIR/2.pem, ...
    release_data.py pkcs11-uri pin URI
        status 0 when the pkcs11: URI names a PIN, 1 otherwise
    release_data.py pkcs11-uri selection URI
        prints pkcs11-tool's options that select the URI's token and object, each followed by a NUL
    release_data.py printable TEXT
        prints TEXT on one line with what a terminal would act on written as escapes: controls (ESC, CR,
        BEL, ...), formats (a bidirectional override) and bytes that are not UTF-8, as \\xNN or \\uNNNN
    release_data.py cache-lifetime NAME HEADERS [LONGEST]
        prints how long a web cache may keep NAME, from HEADERS (the head of a reply as curl -D writes it,
        the last one counting after relocations): its Cache-Control, Expires, Age and Last-Modified; with
        LONGEST (seconds), and what to serve when caches may keep it longer
"""
import email.utils
import os
import re
import sys
import time
import unicodedata
import urllib.parse
import zipfile

CONTACT_MAX = 200
# 1980-01-01, the earliest date a zip entry holds.
ZIP_EPOCH = 315532800
CERTIFICATE_BEGIN = b"-----BEGIN CERTIFICATE-----"

# The shop's note, in French as the program speaks it.
NOTE = """Télémaintenance {version}

Télémaintenance ouvre, à votre demande, un accès de maintenance à distance à cet ordinateur pour le
service d'assistance. « Activer la Télémaintenance » propose un code de maintenance à quatre chiffres ;
une fois le code validé, le programme lance winvnc.exe, qui se connecte au serveur d'assistance sous ce
code, et affiche le code, le temps écoulé et le temps restant. Donnez ce code à votre interlocuteur.
« Désactiver la Télémaintenance » ferme l'accès. Il se ferme aussi de lui-même au bout de deux heures,
et le programme s'arrête alors.

Touches
  F5   prolonge le temps de maintenance de deux heures (à chaque appui).
  F6   cherche une nouvelle version du programme et l'installe ; relancez ensuite le programme.

Installation
  Copiez tous les fichiers de ce dossier dans un même dossier de l'ordinateur, par exemple
  C:\\Telemaintenance, puis lancez Telemaintenance.exe. Gardez les fichiers ensemble :
  maint.ini indique la version installée.

Assistance
  {contact}

THIRD-PARTY-NOTICES.txt donne les licences des bibliothèques incluses dans le programme.
"""


def read(path):
    with open(path, "rb") as f:
        return f.read()


def support_contact_ok(text):
    """Whether TEXT fits the note's one line: at most 200 characters, none of them a control, format,
    surrogate, private or unassigned one (Unicode's class C)."""
    return len(text) <= CONTACT_MAX and not any(unicodedata.category(c)[0] == "C" for c in text)


def certificate_blocks(pem):
    """The certificates of a PEM text, each with its final line break when it has one."""
    text = pem.replace(b"\r\n", b"\n")
    return re.findall(rb"-----BEGIN CERTIFICATE-----\n.*?-----END CERTIFICATE-----\n?", text, re.S)


def pinned_certificates(signing_pem, pin_pems):
    """The pinned certificates: the signing certificate, whose key signs programs (the intermediates that
    may follow it sign certificates), then all those of the pin files, each ending in a line break."""
    chosen = certificate_blocks(signing_pem)[:1] + [b for pem in pin_pems for b in certificate_blocks(pem)]
    return b"".join(b if b.endswith(b"\n") else b + b"\n" for b in chosen)


def product_problem(exe, certificates, quad):
    """What the built executable lacks of what it was built with (None when it carries it all): each
    pinned certificate, the manifest's version, the version label."""
    for block in re.findall(rb"-----BEGIN CERTIFICATE-----.*?-----END CERTIFICATE-----", certificates, re.S):
        if block not in exe:
            return "a pinned certificate is not compiled in"
    parts = quad.split(".")
    if ('name="Telemaintenance" version="%s"' % quad).encode() not in exe:
        return "the manifest's version is not %s" % quad
    if ("V %s.%s" % (parts[0], parts[1])).encode() not in exe:
        return "the version label is not V %s.%s" % (parts[0], parts[1])
    return None


def kit_note(version, contact):
    """LISEZ-MOI.txt: UTF-8 with its mark and CR LF line ends, which Notepad on older Windows reads."""
    note = NOTE.format(version=version, contact=contact)
    return b"\xef\xbb\xbf" + note.replace("\n", "\r\n").encode("utf-8")


def zip_date(source_date):
    """The date of every entry of the kit's zip: the commit's (seconds since 1970), 1980 at the earliest."""
    return time.gmtime(max(int(source_date), ZIP_EPOCH))[:6]


def write_kit_zip(kit, archive, source_date):
    """The zip of the files of KIT, the same bytes for the same files: names in order whatever their case,
    one date, no owner or permissions."""
    stamp = zip_date(source_date)
    with zipfile.ZipFile(archive, "w") as z:
        for name in sorted(os.listdir(kit), key=str.lower):
            info = zipfile.ZipInfo(name, stamp)
            info.create_system = 0
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, read(os.path.join(kit, name)), compresslevel=9)


def listed_hash(sums, name):
    """The hash that the first line of SHA256SUMS naming NAME gives ("HASH  NAME", or "HASH *NAME" for a
    file read in binary mode); None when no line names it. The fields are parted by blanks and tabs."""
    for line in sums.split(b"\n"):
        fields = re.split(rb"[ \t]+", line.strip(b" \t"))
        if len(fields) > 1 and fields[1] in (name, b"*" + name):
            return fields[0]
    return None


def split_certificates(pem):
    """The certificates of PEM, one text each: every line from a line that begins a certificate up to the
    next such line (the lines before the first are left out), each ending in a line break."""
    lines = pem.split(b"\n")
    if lines[-1] == b"":
        lines.pop()
    parts = []
    for line in lines:
        if CERTIFICATE_BEGIN in line:
            parts.append(b"")
        if parts:
            parts[-1] += line + b"\n"
    return parts


def fully_decoded(text):
    while urllib.parse.unquote(text) != text:
        text = urllib.parse.unquote(text)
    return text


def pkcs11_uri_names_pin(uri):
    """Whether a pkcs11: URI holds a PIN: an attribute pin-value or pin-source, in the path (;) or the query
    (? &), its name in any case, with or without its %XX escapes decoded (readers differ on both)."""
    rest = uri[len("pkcs11:"):]
    for part in re.split(r"[;?&]", rest):
        for reading in (part, fully_decoded(part)):
            name, equals, _ = reading.partition("=")
            if equals and name.strip().lower() in ("pin-value", "pin-source"):
                return True
    return False


def pkcs11_selection(uri):
    """pkcs11-tool's options that select the token and the object of a pkcs11: URI's path: its token's and
    object's labels and its id."""
    rest = uri[len("pkcs11:"):]
    attributes = dict(a.split("=", 1) for a in rest.split("?")[0].split(";") if "=" in a)
    options = []
    for name, option in (("token", "--token-label"), ("object", "--label")):
        if name in attributes:
            options += [option, urllib.parse.unquote(attributes[name])]
    if "id" in attributes:
        options += ["--id", urllib.parse.unquote_to_bytes(attributes["id"]).hex()]
    return options


def write_split_certificates(pem_path, folder):
    os.makedirs(folder, exist_ok=True)
    for number, part in enumerate(split_certificates(read(pem_path)), 1):
        with open(os.path.join(folder, "%d.pem" % number), "wb") as f:
            f.write(part)


def printable(text):
    """Text from a server, safe to print: every character of Unicode's class C (controls, formats,
    surrogates that stand for bytes that are not UTF-8, ...) and the line and paragraph separators written
    as an escape; a backslash doubled, so that an escape cannot be forged."""
    out = []
    for c in text:
        code = ord(c)
        if c == "\\":
            out.append("\\\\")
        elif 0xDC80 <= code <= 0xDCFF:  # a byte that is not UTF-8, as surrogateescape reads it
            out.append("\\x%02x" % (code - 0xDC00))
        elif unicodedata.category(c)[0] == "C" or unicodedata.category(c) in ("Zl", "Zp"):
            out.append("\\x%02x" % code if code < 0x100 else "\\u%04x" % code)
        else:
            out.append(c)
    return "".join(out)


def duration(seconds):
    """3 days, 1 hour, 5 minutes, 40 seconds: the largest whole unit, as a vendor reads it."""
    for unit, size in (("day", 86400), ("hour", 3600), ("minute", 60)):
        if seconds >= size:
            count = seconds // size
            return "%d %s%s" % (count, unit, "" if count == 1 else "s")
    return "%d second%s" % (seconds, "" if seconds == 1 else "s")


def last_head(headers):
    """The fields of the last reply of a head as curl -D writes it (one block per reply, relocations
    first), by lower-case name; the first of a repeated field, but Cache-Control joined."""
    blocks = [b for b in re.split(r"\r?\n\r?\n", headers) if b.strip()]
    fields = {}
    for line in (blocks[-1].splitlines()[1:] if blocks else []):
        name, colon, value = line.partition(":")
        if not colon:
            continue
        name, value = name.strip().lower(), value.strip()
        if name == "cache-control" and name in fields:
            fields[name] += ", " + value
        else:
            fields.setdefault(name, value)
    return fields


def http_date(text):
    try:
        return email.utils.parsedate_to_datetime(text).timestamp()
    except (TypeError, ValueError, IndexError, OverflowError):
        return None


def cache_lifetime(headers, now=None):
    """How long a shared cache (a CDN, a proxy) may serve its copy without asking the server again, in
    seconds, and what says so, by the rules caches follow (RFC 9111): s-maxage, then max-age, of
    Cache-Control, less the Age already spent; else Expires less Date; else a tenth of the time since
    Last-Modified, which caches may take when nothing else is given. None when nothing bounds it."""
    fields = last_head(headers)
    directives = {}
    for part in fields.get("cache-control", "").split(","):
        name, _, value = part.strip().partition("=")
        if name:
            directives.setdefault(name.lower(), value.strip().strip('"'))
    age = int(fields["age"]) if fields.get("age", "").isdigit() else 0
    for name in ("no-store", "private", "no-cache"):
        if name in directives:
            return 0, "Cache-Control: %s" % name
    for name in ("s-maxage", "max-age"):
        if name in directives:
            value = directives[name]
            lifetime = int(value) if value.isdigit() else 0
            said = "Cache-Control: %s=%s" % (name, value)
            if age:
                said += ", Age: %d" % age
            return max(lifetime - age, 0), said
    date = http_date(fields.get("date", "")) or (time.time() if now is None else now)
    if "expires" in fields:
        expires = http_date(fields["expires"])
        # An Expires that cannot be read is a time in the past.
        lifetime = 0 if expires is None else int(expires - date)
        return max(lifetime - age, 0), "Expires: %s" % fields["expires"]
    modified = http_date(fields.get("last-modified", ""))
    if modified is not None:
        lifetime = int((date - modified) / 10)
        return max(lifetime - age, 0), "no lifetime given: a tenth of the time since Last-Modified: %s" % (
            fields["last-modified"])
    return None, "no Cache-Control, Expires or Last-Modified"


# What a vendor does about a version file that caches keep too long.
CACHE_ADVICE = ("; after a release, shops behind such a cache may be told the old version that long: serve it with "
                "Cache-Control: max-age=%d or less")


def cache_line(name, headers, now=None, longest=None):
    """The line telling how long caches may keep NAME; with `longest` (seconds), the advice when that may
    be longer, or unbounded."""
    lifetime, said = cache_lifetime(headers, now)
    if lifetime is None:
        line = "%s: caches may keep it as long as they choose (%s)" % (name, said)
    elif lifetime == 0:
        line = "%s: caches ask the server again each time (%s)" % (name, said)
    else:
        line = "%s: caches may keep the copy they hold for up to %s (%s)" % (name, duration(lifetime), said)
    if longest is not None and (lifetime is None or lifetime > longest):
        line += CACHE_ADVICE % longest
    return line


def main(argv):
    usage = "usage: release_data.py COMMAND ARGS... (tools/release_data.py lists them)"
    if not argv:
        sys.exit(usage)
    command, args = argv[0], argv[1:]
    if command == "support-contact" and len(args) == 1:
        return 0 if support_contact_ok(args[0]) else 1
    if command == "pinned-certificates" and len(args) >= 2:
        with open(args[0], "wb") as f:
            f.write(pinned_certificates(read(args[1]), [read(p) for p in args[2:]]))
        return 0
    if command == "product-carries" and len(args) == 3:
        problem = product_problem(read(args[0]), read(args[1]), args[2])
        if problem:
            sys.exit("release: " + problem)
        return 0
    if command == "kit-note" and len(args) == 3:
        with open(os.path.join(args[0], "LISEZ-MOI.txt"), "wb") as f:
            f.write(kit_note(args[1], args[2]))
        return 0
    if command == "kit-zip" and len(args) == 3:
        write_kit_zip(*args)
        return 0
    if command == "listed-hash" and len(args) >= 2:
        sums = read(args[0])
        for name in args[1:]:
            sys.stdout.buffer.write((listed_hash(sums, os.fsencode(name)) or b"") + b"\n")
        return 0
    if command == "split-certificates" and len(args) == 2:
        write_split_certificates(*args)
        return 0
    if command == "pkcs11-uri" and len(args) == 2 and args[0] in ("pin", "selection"):
        if args[0] == "pin":
            return 0 if pkcs11_uri_names_pin(args[1]) else 1
        sys.stdout.write("".join(option + "\0" for option in pkcs11_selection(args[1])))
        return 0
    if command == "printable" and len(args) == 1:
        sys.stdout.write(printable(args[0]) + "\n")
        return 0
    if command == "cache-lifetime" and len(args) in (2, 3) and (len(args) == 2 or args[2].isdigit()):
        with open(args[1], encoding="latin-1") as f:
            line = cache_line(args[0], f.read(), longest=int(args[2]) if len(args) == 3 else None)
        sys.stdout.write(printable(line) + "\n")
        return 0
    sys.exit(usage)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
