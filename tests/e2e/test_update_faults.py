"""Faults around a self-update of the real program under Wine: a kill in the middle of the download, files
held by another program (for good, or for a moment), a full disk, a read-only folder, a modal box over the
download. Each checks the program and maint.ini (unchanged, or rightly replaced), what the message line
reads, and what is left in the folder."""

import contextlib
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from e2e_lib import App, build_dir, centre, note, press_in, wait_for, windows_path, wine, BTGO, LAMSGERROR
from test_update import built_version, installed_version, publish, publish_command, update_folder

OLD_INI = b"[GLOBAL]\r\nVERSION=1.0\r\n"


def www_maint():
    """nginx's folder for the build's update address (where publish() writes)."""
    return os.path.dirname(os.path.join(build_dir(), "nginx", "www", "maint", ""))


@contextlib.contextmanager
def slow_download(marker_name="slow"):
    """UpdMaint.par comes at 256 KiB/s ("slow") or 64 KiB/s ("slower") while the marker lies beside it
    (tests/fixtures/http_fixture.py)."""
    marker = os.path.join(www_maint(), "UpdMaint.par." + marker_name)
    open(marker, "wb").close()
    try:
        yield
    finally:
        os.remove(marker)


@contextlib.contextmanager
def holding(what, seconds):
    """tests/helpers/hold.exe holds a file (or the single-instance claim) until `seconds` have passed or
    the block ends; entered once it holds."""
    scratch = tempfile.mkdtemp(prefix="telemaint-hold-")
    marker = os.path.join(scratch, "held")
    target = what if what == "claim" else windows_path(what)
    proc = wine(os.path.join(build_dir(), "hold.exe"), target, str(seconds), windows_path(marker))
    try:
        if not wait_for(lambda: os.path.exists(marker) or proc.poll() is not None, 60):
            raise RuntimeError("hold.exe did not take hold of %s" % what)
        if not os.path.exists(marker):
            raise RuntimeError("hold.exe could not take hold of %s (exit %s)" % (what, proc.returncode))
        note("hold.exe holds %s for %ss" % (what, seconds))
        yield proc
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.wait()
        shutil.rmtree(scratch, ignore_errors=True)


def line(app):
    return app.label_texts().get(LAMSGERROR)


def wait_line(app, text, timeout=30):
    return wait_for(lambda: line(app) == text, timeout, 0.5)


def listing(app):
    """The program's files in its folder. The shop's journal, which F6 writes its line to, is left out: its
    own tests tell what it holds (on a full disk its last line may be cut short)."""
    return sorted(name for name in os.listdir(app.dir) if name != "journal.txt")


def read(path):
    with open(path, "rb") as f:
        return f.read()


@contextlib.contextmanager
def own_file_system(app, size, read_only=False):
    """The application folder as a small tmpfs of its own (root only), holding what it held; read-only
    once filled when asked. Gives False when no file system can be mounted here, or when the program
    would not see it."""
    saved = {name: read(os.path.join(app.dir, name)) for name in os.listdir(app.dir)}
    if os.geteuid() != 0 or subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % size, "tmpfs", app.dir],
                                           stderr=subprocess.DEVNULL).returncode != 0:
        yield False
        return
    try:
        for name, content in saved.items():
            with open(os.path.join(app.dir, name), "wb") as f:
                f.write(content)
        # Wine 32 runs in a root of its own, into which a mount made here may not reach.
        marker = os.path.join(app.dir, "mounted")
        open(marker, "wb").close()
        seen = wine("cmd", "/c", "if exist %s (exit 0) else (exit 1)" % windows_path(marker)).wait(120) == 0
        os.remove(marker)
        if read_only:
            subprocess.run(["mount", "-o", "remount,ro", app.dir], check=True)
        yield seen
    finally:
        if app.proc and app.proc.poll() is None:
            app.proc.kill()
            app.proc.wait()
        subprocess.run(["umount", "-l", app.dir])


def version_text(version):
    """A version as the program shows a file's: four numbers, trailing zeros left out down to two."""
    parts = [int(p) for p in version.split(".")] + [0] * (4 - len(version.split(".")))
    while len(parts) > 2 and parts[-1] == 0:
        parts.pop()
    return ".".join(map(str, parts))


@contextlib.contextmanager
def started_without(app, library):
    """Starts the program with a system library that Wine will not load (as when the system's copy is
    missing or damaged); the helpers started later load it as usual."""
    saved = os.environ.get("WINEDLLOVERRIDES")
    os.environ["WINEDLLOVERRIDES"] = ";".join(filter(None, [saved, library + "=d"]))
    try:
        app.start()
    finally:
        if saved is None:
            os.environ.pop("WINEDLLOVERRIDES", None)
        else:
            os.environ["WINEDLLOVERRIDES"] = saved
    yield


class UpdateFaultTest(unittest.TestCase):
    def assert_untouched(self, app, exe):
        self.assertTrue(read(app.exe_path) == exe, "the program was changed")
        self.assertEqual(read(os.path.join(app.dir, "maint.ini")), OLD_INI)

    def test_a_kill_in_the_download_changes_nothing_and_the_next_start_installs(self):
        published = publish()
        with App(files={"maint.ini": OLD_INI}) as app:
            exe = read(app.exe_path)
            partial = os.path.join(app.dir, "UpdMaint.par")
            with slow_download():
                app.start()
                app.key("F6")
                self.assertTrue(wait_for(lambda: os.path.exists(partial) and 0 < os.path.getsize(partial)
                                         < len(published), 30, 0.05), "no download in progress")
                app.proc.kill()  # as in a crash: nothing of the program's own runs
                app.proc.wait()
            note("killed in the download with %d of %d bytes on disk"
                 % (os.path.getsize(partial), len(published)))
            self.assert_untouched(app, exe)
            self.assertEqual(listing(app), ["Telemaintenance.exe", "UpdMaint.par", "maint.ini", "maintUpd.ini"])

            app.start()
            self.assertEqual(line(app), "Version : 1.0")
            app.key("F6")
            self.assertTrue(press_in("Information"), "no information box: %s" % line(app))
            self.assertTrue(app.wait_exit(30))
            self.assertTrue(read(app.exe_path) == published)
            self.assertEqual(installed_version(app), built_version())
            self.assertEqual(listing(app), ["Telemaintenance.exe", "Telemaintenance.exe1", "maint.ini",
                                            "maintUpd.ini"])

    def test_an_update_that_is_not_the_announced_version_is_refused(self):
        # The server's maint.ini is signed by nothing: someone on the way announces another version
        # next to the genuine signed executable, which carries its own.
        publish()
        parts = built_version().split(".") + ["0"]
        announced = "%s.%d" % (parts[0], int(parts[1]) + 1)
        with open(os.path.join(update_folder(), "maint.ini"), "wb") as f:
            f.write(b"[GLOBAL]\r\nVERSION=" + announced.encode() + b"\r\n")
        expected = ("Mise à jour refusée : reçue %s, annoncée %s"
                    % (version_text(built_version()), announced))
        with App(files={"maint.ini": OLD_INI}) as app:
            exe = read(app.exe_path)
            app.start()
            app.key("F6")
            self.assertTrue(wait_line(app, expected), "the line reads %r" % line(app))
            self.assertIsNone(app.proc.poll(), "the program runs on")
            self.assert_untouched(app, exe)
            self.assertEqual(listing(app), ["Telemaintenance.exe", "maint.ini", "maintUpd.ini"])
            note("announced %s for a file of version %s: %r" % (announced, built_version(), line(app)))

        # The vendor's tool does not publish such a pair.
        before = read(os.path.join(update_folder(), "maint.ini"))
        refused = subprocess.run(publish_command(announced), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.assertNotEqual(refused.returncode, 0)
        self.assertIn(expected, refused.stderr.decode())
        self.assertEqual(read(os.path.join(update_folder(), "maint.ini")), before)

    def test_another_of_the_vendors_programs_is_refused(self):
        # Someone on the way serves another program the vendor signed with the same key, announcing its
        # own version: the signature holds and the version matches, but it is not this program.
        other = os.path.join(build_dir(), "update_payload_other.exe")
        devcert = os.path.join(build_dir(), "devcert")
        os.makedirs(update_folder(), exist_ok=True)
        signed = os.path.join(update_folder(), "UpdMaint.par")
        if os.path.exists(signed):
            os.remove(signed)
        subprocess.run(["osslsigncode", "sign", "-certs", os.path.join(devcert, "vendor_cert.pem"),
                        "-key", os.path.join(devcert, "vendor_key.pem"), "-h", "sha256", "-in", other,
                        "-out", signed], check=True, stdout=subprocess.DEVNULL)
        # Its own file version, as the program's reader finds it (tools/check_update_file).
        source = os.environ["TELEMAINT_SOURCE_DIR"]
        checker = subprocess.run(["bash", "-c", 'source "$1/tools/host_tool.sh" && host_tool check_update_file',
                                  "-", source], check=True, capture_output=True, text=True).stdout.strip()
        read_back = subprocess.run([checker, other], check=True, capture_output=True, text=True).stdout
        self.assertIn("original-filename Caisse.exe", read_back)
        version = read_back.split("\n")[0].split(" ")[1]
        with open(os.path.join(update_folder(), "maint.ini"), "wb") as f:
            f.write(b"[GLOBAL]\r\nVERSION=" + version.encode() + b"\r\n")
        expected = "Mise à jour refusée : fichier d'un autre programme"
        with App(files={"maint.ini": OLD_INI}) as app:
            exe = read(app.exe_path)
            app.start()
            app.key("F6")
            self.assertTrue(wait_line(app, expected), "the line reads %r" % line(app))
            self.assertIsNone(app.proc.poll(), "the program runs on")
            self.assert_untouched(app, exe)
            self.assertEqual(listing(app), ["Telemaintenance.exe", "maint.ini", "maintUpd.ini"])
            note("another program signed with the vendor's key, announced as %s: %r" % (version, line(app)))

        # The vendor's tool does not publish it either.
        refused = subprocess.run(publish_command(version, other), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.assertNotEqual(refused.returncode, 0)
        self.assertIn(expected, refused.stderr.decode())

    def test_a_system_library_that_cannot_be_loaded_ends_in_a_line(self):
        publish()
        cases = [
            # (library, the line, what is left: the download goes)
            ("wintrust", "Mise à jour refusée : signature non vérifiable",
             ["Telemaintenance.exe", "maint.ini", "maintUpd.ini"]),
            ("ws2_32", "Mise à jour impossible : transfert non démarré", ["Telemaintenance.exe", "maint.ini"]),
        ]
        for library, expected, left in cases:
            with self.subTest(library=library), App(files={"maint.ini": OLD_INI}) as app:
                exe = read(app.exe_path)
                with started_without(app, library):
                    app.key("F6")
                    self.assertTrue(wait_line(app, expected), "the line reads %r" % line(app))
                self.assertIsNone(app.proc.poll(), "the program runs on")
                boxes = [w["text"] for w in app.windows()
                         if w["class"] not in ("TFlance_maintenance", "TelemaintApplication", "tooltips_class32")]
                self.assertEqual(boxes, [], "a box opened")
                self.assert_untouched(app, exe)
                self.assertEqual(listing(app), left)
                note("%s not loaded: %r" % (library, line(app)))

    def test_files_held_by_another_program(self):
        publish()
        cases = [
            # (file held, its content or None for the program, the line)
            ("Telemaintenance.exe1", b"copy left by an earlier update",
             "Mise à jour impossible : ancienne copie bloquée"),
            ("Telemaintenance.exe", None, "Mise à jour impossible : programme non renommé"),
            ("UpdMaint.par", b"another program's file", "Mise à jour impossible : fichier non créé"),
        ]
        for name, content, expected in cases:
            with self.subTest(held=name), App(files={"maint.ini": OLD_INI}) as app:
                exe = read(app.exe_path)
                held = os.path.join(app.dir, name)
                if content is not None:
                    with open(held, "wb") as f:
                        f.write(content)
                before = listing(app)
                # Held from before the start, which would otherwise remove an old set-aside copy.
                with holding(held, 60):
                    app.start()
                    app.key("F6")
                    # A lock on a rename or delete of the install is waited out for about 5 s first.
                    self.assertTrue(wait_line(app, expected), "the line reads %r" % line(app))
                self.assertIsNone(app.proc.poll(), "the program runs on")
                self.assert_untouched(app, exe)
                if content is not None:
                    self.assertEqual(read(held), content)
                # Only the version file that came is new; no download and no set-aside copy stay.
                self.assertEqual(listing(app), sorted(set(before) | {"maintUpd.ini"}))
                note("%s held: %r" % (name, line(app)))

    def test_a_lock_that_passes_is_waited_out(self):
        published = publish()
        with App(files={"maint.ini": OLD_INI}) as app:
            update = os.path.join(app.dir, "UpdMaint.par")
            app.start()
            with holding(app.exe_path, 4) as holder:
                app.key("F6")
                # The download is complete while the program is still held: the install has to wait.
                self.assertTrue(wait_for(lambda: os.path.exists(update) and os.path.getsize(update)
                                         == len(published), 30, 0.05), "the download did not complete")
                self.assertIsNone(holder.poll(), "the hold ended before the install began")
                self.assertTrue(press_in("Information", timeout=60), "no information box: %s" % line(app))
            self.assertTrue(app.wait_exit(30))
            self.assertTrue(read(app.exe_path) == published)
            self.assertEqual(installed_version(app), built_version())

    def test_a_full_disk_gives_its_space_back(self):
        publish()
        with App(files={"maint.ini": OLD_INI}) as app:
            exe = read(app.exe_path)
            # Room for the program and a little: not for a second copy of it.
            with own_file_system(app, len(exe) + 128 * 1024) as mounted:
                if not mounted:
                    print("skipped: no tmpfs can be mounted where the program runs (needs root)")
                    self.skipTest("no tmpfs")
                app.start()
                free = shutil.disk_usage(app.dir).free
                app.key("F6")
                self.assertTrue(wait_line(app, "Mise à jour impossible : disque plein"),
                                "the line reads %r" % line(app))
                self.assert_untouched(app, exe)
                self.assertEqual(listing(app), ["Telemaintenance.exe", "maint.ini", "maintUpd.ini"])
                self.assertGreaterEqual(shutil.disk_usage(app.dir).free, free - 8192, "the space did not come back")
                self.assertIsNone(app.proc.poll(), "the program runs on")

    def test_a_read_only_folder(self):
        publish()
        with App(files={"maint.ini": OLD_INI}) as app:
            exe = read(app.exe_path)
            with own_file_system(app, len(exe) + 4 * 1024 * 1024, read_only=True) as mounted:
                if not mounted:
                    if os.geteuid() == 0:
                        print("skipped: no read-only file system where the program runs, and root writes anyway")
                        self.skipTest("no read-only folder")
                    os.chmod(app.dir, 0o555)
                app.start()
                app.key("F6")
                self.assertTrue(wait_line(app, "Mise à jour impossible : fichier non créé"),
                                "the line reads %r" % line(app))
                self.assert_untouched(app, exe)
                self.assertEqual(listing(app), ["Telemaintenance.exe", "maint.ini"])
                if not mounted:
                    os.chmod(app.dir, 0o755)

    def test_a_modal_box_over_the_download(self):
        published = publish()
        with App(files={"maint.ini": OLD_INI}) as app:
            update = os.path.join(app.dir, "UpdMaint.par")
            # Several seconds of download, so that the box opens in its middle even under Wine 32.
            with slow_download("slower"):
                app.start()
                app.key("F6")
                self.assertTrue(wait_for(lambda: os.path.exists(update), 30, 0.05), "no download in progress")
                # With no winvnc.exe beside the program, the activation says so in an error box, which runs
                # its own modal loop; it is held open for 5 s, past nginx's send time-out.
                app.click(*centre(BTGO))
                self.assertTrue(wait_for(lambda: any(w["text"] == "Erreur" for w in app.windows()), 15),
                                "no error box")
                size_when_opened = os.path.getsize(update) if os.path.exists(update) else len(published)
                self.assertLess(size_when_opened, len(published), "the download ended before the box opened")
                time.sleep(5)
                self.assertTrue(press_in("Erreur"))
                note("the error box was held 5 s with %d of %d bytes downloaded when it opened"
                     % (size_when_opened, len(published)))
            self.assertTrue(press_in("Information", timeout=60), "no information box: %s" % line(app))
            self.assertTrue(app.wait_exit(30))
            self.assertTrue(read(app.exe_path) == published)
            self.assertEqual(installed_version(app), built_version())


if __name__ == "__main__":
    unittest.main(verbosity=2)
