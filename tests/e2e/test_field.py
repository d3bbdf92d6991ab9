"""The releases in the field, under Wine: a release signed by a key that the installed program does not pin
(a key rotation skipped) is refused by the real program with the very line that tools/check_published.sh
gives for the release the shop runs."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from e2e_lib import App, build_dir, note, wait_for, LAMSGERROR
from test_update import built_version, cache_value, update_folder

INSTALLED = "1.0"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def finish_release(folder, certificates):
    """Completes FOLDER (with its maint/) as tools/release.sh leaves it, for the tools that read it: the
    pinned certificates and SHA256SUMS."""
    pins = b"".join(open(cert, "rb").read() for cert in certificates)
    write(os.path.join(folder, "vendor_certs.pem"), pins)
    names = [n for n in ("maint/UpdMaint.par", "maint/maint.ini", "vendor_certs.pem")
             if os.path.exists(os.path.join(folder, n))]
    sums = subprocess.run(["sha256sum"] + names, cwd=folder, check=True, capture_output=True).stdout
    write(os.path.join(folder, "SHA256SUMS"), sums)


class FieldTest(unittest.TestCase):
    def test_a_release_the_installed_program_does_not_pin_is_refused_as_predicted(self):
        source = os.environ["TELEMAINT_SOURCE_DIR"]
        devcert = os.path.join(build_dir(), "devcert")
        work = tempfile.mkdtemp(prefix="telemaint-field-")
        self.addCleanup(shutil.rmtree, work, True)
        # The vendor's new key, which the shop's program does not pin.
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "30",
                        "-subj", "/CN=Telemaintenance new key", "-keyout", os.path.join(work, "new_key.pem"),
                        "-out", os.path.join(work, "new_cert.pem")], check=True, capture_output=True)
        releases = os.path.join(work, "releases")
        # The release the shop runs, pinning the key this build pins; and the next one, signed by the new
        # key alone: the rotation's release pinning both was skipped.
        installed = os.path.join(releases, INSTALLED)
        write(os.path.join(installed, "maint", "maint.ini"), b"[GLOBAL]\r\nVERSION=" + INSTALLED.encode() + b"\r\n")
        finish_release(installed, [os.path.join(devcert, "vendor_cert.pem")])
        stranding = os.path.join(releases, built_version())
        subprocess.run([os.path.join(source, "tools", "publish_update.sh"), "--cert", os.path.join(work, "new_cert.pem"),
                        "--key", os.path.join(work, "new_key.pem"), os.path.join(build_dir(), "Telemaintenance.exe"),
                        built_version(), os.path.join(stranding, "maint")], check=True, stdout=subprocess.DEVNULL)
        finish_release(stranding, [os.path.join(work, "new_cert.pem")])
        # Published as the vendor publishes a release: its own maint/ files, as they are.
        os.makedirs(update_folder(), exist_ok=True)
        for name in ("UpdMaint.par", "maint.ini"):
            shutil.copyfile(os.path.join(stranding, "maint", name), os.path.join(update_folder(), name))

        check = subprocess.run([os.path.join(source, "tools", "check_published.sh"), "--update-url",
                                cache_value("TELEMAINT_UPDATE_BASE_URL"), stranding],
                               capture_output=True, text=True)
        note("check_published: %s" % check.stdout.strip().replace("\n", " | "))
        self.assertEqual(check.returncode, 1, check.stdout + check.stderr)
        told = re.search(r"^release %s \(.*\) refuses it: \"([^\"]+)\"" % re.escape(INSTALLED), check.stdout, re.M)
        self.assertIsNotNone(told, check.stdout)
        predicted = told.group(1)
        self.assertEqual(predicted, "Mise à jour refusée : signée par un autre éditeur")

        with App(files={"maint.ini": b"[GLOBAL]\r\nVERSION=" + INSTALLED.encode() + b"\r\n"}) as app:
            with open(app.exe_path, "rb") as f:
                exe = f.read()
            app.start()
            app.key("F6")
            shown = lambda: app.label_texts().get(LAMSGERROR)
            self.assertTrue(wait_for(lambda: shown() == predicted, 60, 0.5), "the line reads %r" % shown())
            self.assertIsNone(app.proc.poll(), "the program runs on")
            with open(app.exe_path, "rb") as f:
                self.assertEqual(f.read(), exe, "the program is unchanged")
            note("the program refuses the release as predicted: %r" % shown())


if __name__ == "__main__":
    unittest.main()
