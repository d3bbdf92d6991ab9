#!/usr/bin/env python3
"""Unit tests of tools/release_data.py, the data of the release tools: the support contact, the pinned
certificates, what the product carries, the kit's note and zip, SHA256SUMS, the certificates of a PEM file
and the pkcs11: URIs of keys on a token.

    python3 tests/tools/release_data_test.py [-v]
"""
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.dont_write_bytecode = True
TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
sys.path.insert(0, TOOLS)
import release_data  # noqa: E402


def certificate(body):
    return b"-----BEGIN CERTIFICATE-----\n" + body + b"\n-----END CERTIFICATE-----\n"


SIGNER = certificate(b"U0lHTkVS")
INTERMEDIATE = certificate(b"SU5URVJNRURJQVRF")
NEXT = certificate(b"TkVYVA==")
SPARE = certificate(b"U1BBUkU=")
KEY = b"-----BEGIN PRIVATE KEY-----\nS0VZ\n-----END PRIVATE KEY-----\n"


class SupportContactTest(unittest.TestCase):
    def test_one_line_of_at_most_200_characters(self):
        cases = [
            ("Service assistance Télémaintenance : 01 23 45 67 89", True),
            ("é" * 200, True),
            ("é" * 201, False),
            ("a non-breaking\u00a0space, « guillemets »", True),
            ("Service\nassistance", False),
            ("Service\rassistance", False),
            ("tab\there", False),
            ("delete\x7f", False),
            ("zero\u200bwidth", False),  # a format character
            ("private\ue000use", False),
            ("unassigned\u0378", False),
            ("undecodable \udcff byte", False),  # a byte of the command line that is not UTF-8
        ]
        for text, ok in cases:
            with self.subTest(text=text):
                self.assertEqual(release_data.support_contact_ok(text), ok)


class PinnedCertificatesTest(unittest.TestCase):
    def test_the_signer_then_every_pinned_certificate(self):
        cases = [
            ("the signer alone", SIGNER, [], SIGNER),
            ("not the intermediate after the signer", SIGNER + INTERMEDIATE, [], SIGNER),
            ("every certificate of each pin file", SIGNER, [NEXT + SPARE, INTERMEDIATE],
             SIGNER + NEXT + SPARE + INTERMEDIATE),
            ("CR LF line ends made LF", (SIGNER + INTERMEDIATE).replace(b"\n", b"\r\n"),
             [NEXT.replace(b"\n", b"\r\n")], SIGNER + NEXT),
            ("a line break after a last line without one", SIGNER.rstrip(b"\n"), [NEXT.rstrip(b"\n")], SIGNER + NEXT),
            ("keys and text beside them left out", b"subject=CN = x\n" + KEY + SIGNER + KEY,
             [b"Next key:\n" + NEXT + b"\n"], SIGNER + NEXT),
        ]
        for what, signing, pins, expected in cases:
            with self.subTest(what):
                self.assertEqual(release_data.pinned_certificates(signing, pins), expected)


class ProductProblemTest(unittest.TestCase):
    QUAD = "2.10.3.0"
    CARRIED = b'name="Telemaintenance" version="2.10.3.0"'

    def test_what_the_executable_lacks(self):
        exe = b"MZ\0" + SIGNER + b"\0" + NEXT + b"\0" + self.CARRIED + b"\0V 2.10\0"
        cases = [
            ("everything carried", exe, None),
            ("a pinned certificate missing", exe.replace(NEXT, b""), "a pinned certificate is not compiled in"),
            ("a certificate's bytes changed", exe.replace(NEXT, NEXT.replace(b"\n", b"\r\n")),
             "a pinned certificate is not compiled in"),
            ("the manifest of another version", exe.replace(b"2.10.3.0", b"2.10.0.0"),
             "the manifest's version is not 2.10.3.0"),
            ("the manifest of another program", exe.replace(b'"Telemaintenance"', b'"Autre"'),
             "the manifest's version is not 2.10.3.0"),
            ("the label of another version", exe.replace(b"V 2.10", b"V 2.1\0"), "the version label is not V 2.10"),
        ]
        for what, data, problem in cases:
            with self.subTest(what):
                self.assertEqual(release_data.product_problem(data, SIGNER + NEXT, self.QUAD), problem)


class KitNoteTest(unittest.TestCase):
    def test_the_note_as_notepad_reads_it(self):
        contact = "Service {version} : 01 23 45 67 89 (100 %)"
        note = release_data.kit_note("2.1.3", contact)
        self.assertTrue(note.startswith(b"\xef\xbb\xbf"))
        text = note[3:].decode("utf-8")
        lines = text.split("\r\n")
        self.assertNotIn("\n", "".join(lines))
        self.assertEqual(lines[0], "Télémaintenance 2.1.3")
        self.assertEqual(lines[-1], "")
        self.assertEqual(lines[lines.index("Assistance") + 1], "  " + contact)
        self.assertIn("  C:\\Telemaintenance, puis lancez Telemaintenance.exe. Gardez les fichiers ensemble :", lines)
        self.assertIn("  F5   prolonge le temps de maintenance de deux heures (à chaque appui).", lines)


class KitZipTest(unittest.TestCase):
    FILES = {
        "winvnc.exe": b"MZ stand-in",
        "maint.ini": b"[GLOBAL]\r\nVERSION=2.1\r\n",
        "LISEZ-MOI.txt": b"note",
        "Telemaintenance.exe": b"MZ" * 4000,
        "UltraVNC.ini": b"",
        "THIRD-PARTY-NOTICES.txt": b"notices\r\n",
    }

    def kit(self, folder, mode):
        os.makedirs(folder)
        for name, data in self.FILES.items():
            path = os.path.join(folder, name)
            with open(path, "wb") as f:
                f.write(data)
            os.chmod(path, mode)
            os.utime(path, (mode * 1000, mode * 1000))

    def test_the_same_bytes_for_the_same_files(self):
        with tempfile.TemporaryDirectory() as work:
            archives = []
            for mode in (0o644, 0o755):
                kit = os.path.join(work, "kit-%o" % mode)
                self.kit(kit, mode)
                archives.append(os.path.join(work, "kit-%o.zip" % mode))
                release_data.write_kit_zip(kit, archives[-1], "1700000000")
            with open(archives[0], "rb") as first, open(archives[1], "rb") as second:
                self.assertEqual(first.read(), second.read())
            with zipfile.ZipFile(archives[0]) as z:
                self.assertEqual(z.namelist(), ["LISEZ-MOI.txt", "maint.ini", "Telemaintenance.exe",
                                                "THIRD-PARTY-NOTICES.txt", "UltraVNC.ini", "winvnc.exe"])
                for info in z.infolist():
                    with self.subTest(info.filename):
                        self.assertEqual(z.read(info), self.FILES[info.filename])
                        self.assertEqual(info.date_time, (2023, 11, 14, 22, 13, 20))
                        self.assertEqual(info.create_system, 0)
                        self.assertEqual(info.compress_type, zipfile.ZIP_DEFLATED)

    def test_the_commit_date_from_1980_on(self):
        cases = [
            ("0", (1980, 1, 1, 0, 0, 0)),
            ("315532799", (1980, 1, 1, 0, 0, 0)),
            ("315532802", (1980, 1, 1, 0, 0, 2)),
            ("1700000000", (2023, 11, 14, 22, 13, 20)),
        ]
        for seconds, date in cases:
            with self.subTest(seconds):
                self.assertEqual(release_data.zip_date(seconds), date)


class ListedHashTest(unittest.TestCase):
    def test_the_hash_of_a_name(self):
        sums = (b"aaa  maint/maint.ini.bak\n"
                b"bbb  old/maint/maint.ini\n"
                b"ccc *maint/UpdMaint.par\n"
                b"ddd\tvendor_certs.pem\n"
                b"  eee   maint/maint.ini  \n"
                b"fff  maint/maint.ini\n"
                b"ggg  BUILD-INFO\r\n")
        cases = [
            ("two blanks, after a longer and a deeper name", b"maint/maint.ini", b"eee"),
            ("a file read in binary mode", b"maint/UpdMaint.par", b"ccc"),
            ("a tab", b"vendor_certs.pem", b"ddd"),
            ("a line ending in CR names the name with it", b"BUILD-INFO", None),
            ("a name that is not there", b"maint", None),
            ("a hash is not a name", b"fff", None),
        ]
        for what, name, expected in cases:
            with self.subTest(what):
                self.assertEqual(release_data.listed_hash(sums, name), expected)


class SplitCertificatesTest(unittest.TestCase):
    def test_one_text_per_certificate(self):
        # As openssl pkcs7 -print_certs writes them: each under its subject and issuer, a blank line between.
        printed = (b"subject=CN = signer\nissuer=CN = root\n" + SIGNER + b"\n"
                   b"subject=CN = root\nissuer=CN = root\n" + NEXT.rstrip(b"\n"))
        cases = [
            ("the lines up to the next certificate with each", printed,
             [SIGNER + b"\nsubject=CN = root\nissuer=CN = root\n", NEXT]),
            ("CR LF kept", SIGNER.replace(b"\n", b"\r\n"), [SIGNER.replace(b"\n", b"\r\n")]),
            ("a key before the first left out", KEY + SIGNER, [SIGNER]),
            ("no certificate", KEY, []),
            ("nothing", b"", []),
        ]
        for what, pem, expected in cases:
            with self.subTest(what):
                self.assertEqual(release_data.split_certificates(pem), expected)


class Pkcs11UriTest(unittest.TestCase):
    TOKEN = "pkcs11:token=Telemaintenance%20test;object=vendor;type=private"

    def test_a_pin_in_each_spelling(self):
        cases = [
            (self.TOKEN, False),
            (self.TOKEN + ";pin-value=824361", True),
            (self.TOKEN + ";PIN-VALUE=824361", True),
            (self.TOKEN + ";pin%2Dvalue=824361", True),
            (self.TOKEN + ";pin%252Dvalue=824361", True),  # escaped twice
            (self.TOKEN + "?%70in-value=824361", True),
            (self.TOKEN + "?module-name=softhsm2&Pin-Source=file:/secure/pin", True),
            (self.TOKEN + "; pin-value =824361", True),
            ("PKCS11:token=T;pin-value=824361", True),
            (self.TOKEN + ";pin-value", False),  # a name without a value
            (self.TOKEN + ";pin-values=1", False),
            ("pkcs11:object=pin-value", False),
        ]
        for uri, named in cases:
            with self.subTest(uri):
                self.assertEqual(release_data.pkcs11_uri_names_pin(uri), named)

    def test_the_token_and_the_object_selected(self):
        cases = [
            (self.TOKEN, ["--token-label", "Telemaintenance test", "--label", "vendor"]),
            ("pkcs11:object=vendor;id=%01%FF;token=T", ["--token-label", "T", "--label", "vendor", "--id", "01ff"]),
            ("pkcs11:id=AB", ["--id", "4142"]),
            ("pkcs11:token=T?object=in-the-query", ["--token-label", "T"]),
            ("pkcs11:token=a=b;type=cert", ["--token-label", "a=b"]),
            ("pkcs11:", []),
        ]
        for uri, options in cases:
            with self.subTest(uri):
                self.assertEqual(release_data.pkcs11_selection(uri), options)


class PrintableTest(unittest.TestCase):
    """What a server wrote (a reason phrase, an announced version) reaches the vendor's terminal only as
    text: nothing in it can move the cursor, clear the screen, ring, or turn the line around."""

    def test_what_a_terminal_acts_on_is_escaped(self):
        cases = [
            ("Not Found", "Not Found"),
            ("Mise à jour refusée : « 2.1 »", "Mise à jour refusée : « 2.1 »"),
            ("Not\x1b[2J Found", "Not\\x1b[2J Found"),
            ("a\rb\nc\x07\x00\x7f", "a\\x0db\\x0ac\\x07\\x00\\x7f"),
            ("\x9b31m", "\\x9b31m"),  # the one-byte CSI of C1
            ("2.1\u202e0.3", "2.1\\u202e0.3"),  # a right-to-left override
            ("line\u2028next", "line\\u2028next"),
            ("\udcff", "\\xff"),  # a byte that is not UTF-8, as read from the command line
            ("a\\x1b", "a\\\\x1b"),  # a backslash cannot forge an escape
            ("non\u00a0breaking", "non\u00a0breaking"),
        ]
        for text, shown in cases:
            with self.subTest(text=text):
                self.assertEqual(release_data.printable(text), shown)


class CacheLifetimeTest(unittest.TestCase):
    """How long a cache may keep a file, as the rules of web caches read its reply's head."""

    NOW = 1797588000  # Fri, 18 Dec 2026 10:00:00 GMT
    DATE = "Date: Fri, 18 Dec 2026 10:00:00 GMT\r\n"

    def head(self, *fields, status="HTTP/1.0 200 OK"):
        return status + "\r\n" + self.DATE + "".join(f + "\r\n" for f in fields) + "\r\n"

    def test_the_lifetime_and_what_says_it(self):
        cases = [
            (self.head("Cache-Control: max-age=86400"), 86400, "Cache-Control: max-age=86400"),
            (self.head("Cache-Control: public, max-age=300"), 300, "Cache-Control: max-age=300"),
            (self.head("Cache-Control: max-age=86400", "Age: 3600"), 82800, "Cache-Control: max-age=86400, Age: 3600"),
            (self.head("Cache-Control: max-age=60", "Age: 120"), 0, "Cache-Control: max-age=60, Age: 120"),
            # A shared cache takes s-maxage before max-age; no-store, private and no-cache keep nothing.
            (self.head("Cache-Control: max-age=60, s-maxage=7200"), 7200, "Cache-Control: s-maxage=7200"),
            (self.head("Cache-Control: no-cache", "Expires: Sat, 19 Dec 2026 10:00:00 GMT"), 0, "Cache-Control: no-cache"),
            (self.head("Cache-Control: private, max-age=600"), 0, "Cache-Control: private"),
            (self.head("Cache-Control: no-store"), 0, "Cache-Control: no-store"),
            (self.head("Expires: Sat, 19 Dec 2026 10:00:00 GMT"), 86400, "Expires: Sat, 19 Dec 2026 10:00:00 GMT"),
            (self.head("Expires: 0"), 0, "Expires: 0"),
            (self.head("Last-Modified: Wed, 08 Dec 2026 10:00:00 GMT"), 86400,
             "no lifetime given: a tenth of the time since Last-Modified: Wed, 08 Dec 2026 10:00:00 GMT"),
            (self.head(), None, "no Cache-Control, Expires or Last-Modified"),
            # After a relocation, the last reply's head counts.
            (self.head("Location: /maint/maint.ini", "Cache-Control: max-age=99999", status="HTTP/1.0 302 Found")
             + self.head("Cache-Control: max-age=120"), 120, "Cache-Control: max-age=120"),
        ]
        for head, lifetime, said in cases:
            with self.subTest(head=head):
                self.assertEqual(release_data.cache_lifetime(head, self.NOW), (lifetime, said))

    def test_the_line_a_vendor_reads(self):
        self.assertEqual(release_data.cache_line("maint.ini", self.head("Cache-Control: max-age=86400")),
                         "maint.ini: caches may keep the copy they hold for up to 1 day (Cache-Control: max-age=86400)")
        self.assertEqual(release_data.cache_line("maint.ini", self.head("Cache-Control: no-cache")),
                         "maint.ini: caches ask the server again each time (Cache-Control: no-cache)")
        # The version file: the advice when caches may keep it longer than asked, or as long as they choose.
        advice = "; after a release, shops behind such a cache may be told the old version that long: serve it " \
                 "with Cache-Control: max-age=300 or less"
        for head, advised in ((self.head("Cache-Control: max-age=86400"), True), (self.head(), True),
                              (self.head("Cache-Control: max-age=300"), False),
                              (self.head("Cache-Control: max-age=600", "Age: 400"), False)):
            with self.subTest(head=head):
                self.assertEqual(release_data.cache_line("maint.ini", head, self.NOW, 300).endswith(advice), advised)
        self.assertEqual(release_data.cache_line("UpdMaint.par", "HTTP/1.0 200 OK\r\n\r\n"),
                         "UpdMaint.par: caches may keep it as long as they choose (no Cache-Control, Expires or "
                         "Last-Modified)")


class CommandLineTest(unittest.TestCase):
    """The commands as the shell calls them: their arguments, files, output and status."""

    def run_tool(self, *args):
        return subprocess.run([sys.executable, os.path.join(TOOLS, "release_data.py")] + list(args),
                              capture_output=True)

    def test_the_commands(self):
        with tempfile.TemporaryDirectory() as work:
            def path(name, data=None):
                name = os.path.join(work, name)
                if data is not None:
                    with open(name, "wb") as f:
                        f.write(data)
                return name

            exe = path("Telemaintenance.exe", SIGNER + INTERMEDIATE + b'name="Telemaintenance" version="2.1.0.0" V 2.1')
            cases = [
                (["support-contact", "01 23 45 67 89"], 0, b"", b""),
                (["support-contact", "01 23\n45 67 89"], 1, b"", b""),
                (["pinned-certificates", path("pinned.pem"), path("signer.pem", SIGNER + INTERMEDIATE),
                  path("next.pem", NEXT)], 0, b"", b""),
                (["product-carries", exe, path("pinned.pem"), "2.1.0.0"], 1, b"",
                 b"release: a pinned certificate is not compiled in\n"),
                (["product-carries", exe, path("signer.pem"), "2.1.0.0"], 0, b"", b""),
                (["listed-hash", path("SHA256SUMS", b"abc  vendor_certs.pem\ndef *maint/UpdMaint.par\n"),
                  "maint/maint.ini", "maint/UpdMaint.par", "vendor_certs.pem"], 0, b"\ndef\nabc\n", b""),
                (["split-certificates", path("pinned.pem"), path("split")], 0, b"", b""),
                (["pkcs11-uri", "pin", "pkcs11:object=k;pin-value=1"], 0, b"", b""),
                (["pkcs11-uri", "pin", "pkcs11:object=k"], 1, b"", b""),
                (["pkcs11-uri", "selection", "pkcs11:object=k;id=%01"], 0, b"--label\0k\0--id\x0001\0", b""),
                (["kit-note", work, "2.1", "01 23 45 67 89"], 0, b"", b""),
                (["printable", "Not\x1b[2J Found"], 0, b"Not\\x1b[2J Found\n", b""),
                (["cache-lifetime", "maint.ini", path("head", b"HTTP/1.0 200 OK\r\nCache-Control: max-age=\x1b[2J\r\n\r\n")],
                 0, b"maint.ini: caches ask the server again each time (Cache-Control: max-age=\\x1b[2J)\n", b""),
                (["no-such-command"], 1, b"",
                 b"usage: release_data.py COMMAND ARGS... (tools/release_data.py lists them)\n"),
            ]
            for args, status, stdout, stderr in cases:
                with self.subTest(args[0]):
                    done = self.run_tool(*args)
                    self.assertEqual((done.returncode, done.stdout, done.stderr), (status, stdout, stderr))
            with open(path("pinned.pem"), "rb") as f:
                self.assertEqual(f.read(), SIGNER + NEXT)
            self.assertEqual(sorted(os.listdir(path("split"))), ["1.pem", "2.pem"])
            with open(path("split/2.pem"), "rb") as f:
                self.assertEqual(f.read(), NEXT)
            with open(path("LISEZ-MOI.txt"), "rb") as f:
                self.assertEqual(f.read(), release_data.kit_note("2.1", "01 23 45 67 89"))


if __name__ == "__main__":
    unittest.main()
