"""Self-update of the real program under Wine: an update published with the vendor tool on the loopback web
server (the build's own update address), installed by F6 over a running program and a running maintenance."""

import os
import re
import subprocess
import time
import unittest

from e2e_lib import (App, artifact_dir, build_dir, centre, note, pe_kind, press_in, wait_for, BTGO, ED_CODE,
                     LAMSGERROR)


def cache_value(name):
    with open(os.path.join(build_dir(), "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    raise KeyError(name)


def built_version():
    """The version the program was built with (TELEMAINT_VERSION): its file version."""
    return cache_value("TELEMAINT_VERSION")


def update_folder():
    """nginx's folder for the build's update address."""
    path = re.match(r"^http://[^/]+(/.*)$", cache_value("TELEMAINT_UPDATE_BASE_URL")).group(1)
    return os.path.join(build_dir(), "nginx", "www", path.strip("/"))


def publish_command(version, exe=None):
    """The vendor's command that publishes EXE (by default the built program) as VERSION."""
    devcert = os.path.join(build_dir(), "devcert")
    return [os.path.join(os.environ["TELEMAINT_SOURCE_DIR"], "tools", "publish_update.sh"),
            "--cert", os.path.join(devcert, "vendor_cert.pem"), "--key", os.path.join(devcert, "vendor_key.pem"),
            exe or os.path.join(build_dir(), "Telemaintenance.exe"), version, update_folder()]


def publish():
    """Signs a copy of the built program with the development key into nginx's folder for the update
    address, announcing its own version; gives the published executable's bytes."""
    subprocess.run(publish_command(built_version()), check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(update_folder(), "UpdMaint.par"), "rb") as f:
        return f.read()


def installed_version(app):
    with open(os.path.join(app.dir, "maint.ini"), "rb") as f:
        return re.search(rb"VERSION=([^\r\n]*)", f.read()).group(1).decode()


class UpdateTest(unittest.TestCase):
    def test_f6_installs_a_published_update_which_starts_next_time(self):
        published = publish()
        version = built_version()
        with App(files={"maint.ini": b"[GLOBAL]\r\nVERSION=1.0\r\n"}) as app:
            app.start()
            self.assertEqual(app.label_texts().get(LAMSGERROR), "Version : 1.0")
            app.key("F6")
            self.assertTrue(press_in("Information"), "no information box after F6: %s" % app.label_texts())
            self.assertTrue(app.wait_exit(30), "the program did not end after the information box")
            self.assertEqual(app.exit_code, 0)
            with open(app.exe_path, "rb") as f:
                self.assertTrue(f.read() == published, "the executable was not replaced by the update")
            self.assertEqual(installed_version(app), version)
            self.assertFalse(os.path.exists(os.path.join(app.dir, "UpdMaint.par")))
            note("F6 installed the signed update in place of %s (%s, %d bytes), version %s"
                 % (app.exe_path, pe_kind(app.exe_path), len(published), version))

            # The new program starts, shows the new version and removes the old one's set-aside copy.
            app.start()
            self.assertEqual(app.label_texts().get(LAMSGERROR), "Version : " + version)
            self.assertTrue(wait_for(lambda: not os.path.exists(app.exe_path + "1"), 5))
            app.key("F6")
            self.assertTrue(wait_for(lambda: app.label_texts().get(LAMSGERROR) == "Version à jour", 15))
            app.screenshot(os.path.join(artifact_dir(), "update_up_to_date.png"))

    def test_the_version_file_reads_alike_whatever_its_editor(self):
        # maint.ini as editors save it: with a UTF-8 mark (Notepad's way for years), in UTF-16 with its
        # mark, with lines ending in LF alone: each announces the version and the update installs. A web
        # page served in its place announces nothing, and the window says so; an empty VERSION is nothing new.
        published = publish()
        version = built_version()
        plain = b"[GLOBAL]\r\nVERSION=" + version.encode() + b"\r\n"
        old_ini = b"[GLOBAL]\r\nVERSION=1.0\r\n"
        shapes = [
            ("a UTF-8 mark", b"\xef\xbb\xbf" + plain, None),
            ("UTF-16 LE", b"\xff\xfe" + plain.decode().encode("utf-16-le"), None),
            ("LF alone", plain.replace(b"\r\n", b"\n"), None),
            ("a web page", b"<!DOCTYPE html>\n<html><body>Bienvenue</body></html>\n",
             "Mise à jour impossible : fichier de version illisible"),
            ("an empty VERSION", b"[GLOBAL]\r\nVERSION=\r\n", "Version à jour"),
        ]
        for shape, served, shown in shapes:
            with self.subTest(shape=shape), App(files={"maint.ini": old_ini}) as app:
                with open(os.path.join(update_folder(), "maint.ini"), "wb") as f:
                    f.write(served)
                with open(app.exe_path, "rb") as f:
                    old_exe = f.read()
                app.start()
                app.key("F6")
                if shown is None:
                    self.assertTrue(press_in("Information"), "no box after F6: %s" % app.label_texts())
                    self.assertTrue(app.wait_exit(30))
                    expected_exe, expected_version = published, version
                else:
                    self.assertTrue(wait_for(lambda: app.label_texts().get(LAMSGERROR) == shown, 30, 0.5),
                                    "the line reads %r" % app.label_texts().get(LAMSGERROR))
                    self.assertIsNone(app.proc.poll(), "the program runs on")
                    expected_exe, expected_version = old_exe, "1.0"
                with open(app.exe_path, "rb") as f:
                    self.assertTrue(f.read() == expected_exe)
                self.assertEqual(installed_version(app), expected_version)
                note("maint.ini with %s: %s" % (shape, shown or "installed " + version))

    def test_f6_during_a_maintenance_leaves_the_server_program_running(self):
        standin = os.path.join(build_dir(), "winvnc_standin.exe")
        self.assertTrue(os.path.exists(standin), "the stand-in winvnc.exe is not built")
        publish()
        with App(files={"maint.ini": b"[GLOBAL]\r\nVERSION=1.0\r\n", "winvnc.exe": standin}) as app:
            try:
                app.start()
                app.click(*centre(BTGO))
                self.assertTrue(press_in("Choix Code"), "no code dialog")
                self.assertTrue(wait_for(lambda: app.standin_pids(), 15), "the stand-in server did not start")
                self.assertTrue(wait_for(lambda: (app.label_texts().get(ED_CODE) or "").startswith("Code : "), 5))
                app.key("F6")
                self.assertTrue(press_in("Information"), "no information box: %s" % app.label_texts())
                self.assertTrue(app.wait_exit(30))
                self.assertEqual(app.exit_code, 0)
                self.assertEqual(installed_version(app), built_version())
                time.sleep(1)
                self.assertTrue(app.standin_pids(), "the update ended the server program")
            finally:
                for pid in app.standin_pids():
                    os.kill(pid, 9)


if __name__ == "__main__":
    unittest.main()
