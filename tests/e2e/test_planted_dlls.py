"""DLLs planted beside the program: the program is often started from a downloads folder, where a web
page may have left a file named like a system library. Copies of a DLL that marks its own loading lie
beside the program under the names of the libraries it loads itself, while it starts, draws a code
and installs an update (which checks the signature), and none of them may ever be loaded.

Wine prefers its own builtin libraries to a file beside the program; the program runs here with
those names set to "native first", which is how Windows searches for a DLL that is not one of its
Known DLLs: the program's folder first."""

import glob
import os
import unittest

from e2e_lib import App, build_dir, centre, press_in, wait_for, BTGO, ED_CODE
from test_keyboard_and_screen_reader import accessible
from test_update import built_version, installed_version, publish

# The libraries the program loads from the system directory when it needs them, and those an
# image decoder would bring.
PLANTED = ["bcrypt.dll", "crypt32.dll", "wintrust.dll", "gdiplus.dll", "windowscodecs.dll", "oleacc.dll"]


class PlantedDllTest(unittest.TestCase):
    def setUp(self):
        self.saved_overrides = os.environ.get("WINEDLLOVERRIDES")
        native_first = ",".join(name[:-len(".dll")] for name in PLANTED) + "=n,b"
        os.environ["WINEDLLOVERRIDES"] = ";".join(filter(None, [self.saved_overrides, native_first]))

    def tearDown(self):
        if self.saved_overrides is None:
            os.environ.pop("WINEDLLOVERRIDES", None)
        else:
            os.environ["WINEDLLOVERRIDES"] = self.saved_overrides

    def assertNoneLoaded(self, app, when):
        loaded = sorted(os.path.basename(m) for m in glob.glob(os.path.join(app.dir, "*.loaded")))
        self.assertEqual(loaded, [], "planted DLLs were loaded %s" % when)

    def test_no_planted_dll_is_loaded_from_start_to_update(self):
        standin = os.path.join(build_dir(), "winvnc_standin.exe")
        planted = os.path.join(build_dir(), "planted_dll.dll")
        self.assertTrue(os.path.exists(planted), "planted_dll.dll is not built")
        publish()
        files = {"maint.ini": b"[GLOBAL]\r\nVERSION=1.0\r\n", "winvnc.exe": standin}
        files.update({name: planted for name in PLANTED})
        with App(files=files) as app:
            try:
                app.start()
                self.assertNoneLoaded(app, "at start-up")
                # A screen reader asks the labels what they are: the program loads oleacc then.
                self.assertEqual(accessible()[1][BTGO].get("role"), 0x1E)
                self.assertNoneLoaded(app, "for a screen reader")
                app.click(*centre(BTGO))
                self.assertTrue(press_in("Choix Code"), "no code dialog")
                self.assertTrue(wait_for(lambda: (app.label_texts().get(ED_CODE) or "").startswith("Code : "), 15))
                self.assertNoneLoaded(app, "for the code")
                app.key("F6")
                self.assertTrue(press_in("Information"), "no information box: %s" % app.label_texts())
                self.assertTrue(app.wait_exit(30), "the program did not end after the update")
                # Installed: the signature was checked by the system's WinTrust, not a planted one.
                self.assertEqual(installed_version(app), built_version())
                self.assertNoneLoaded(app, "for the update")
            finally:
                for pid in app.standin_pids():
                    os.kill(pid, 9)


if __name__ == "__main__":
    unittest.main()
