"""The remote-maintenance channel end to end: the real program under Wine with the stand-in winvnc.exe,
activated, counted, deactivated and closed with the mouse and keyboard as a shop user would."""

import os
import re
import subprocess
import time
import unittest

from e2e_lib import (App, artifact_dir, build_dir, centre, note, press_in, wait_for, windows_path, BTGO,
                     BTSTOP, COUNTDOWN, ED_CODE)

CLOSE_QUESTION = "La maintenance est toujours active\r\n Fermez quand même ?"


class Session:
    """The program with the stand-in beside it, and what the test needs to watch them."""

    def __init__(self, app):
        self.app = app
        self.record = os.path.join(app.dir, "winvnc.exe.cmdline")
        self.server = windows_path(os.path.join(app.dir, "winvnc.exe"))

    def top_window(self, caption):
        found = [w for w in self.app.windows() if w["text"] == caption]
        return found[0] if found else None

    def click_button(self, window, text):
        button = next(c for c in window["children"] if c["text"] == text)
        x = window["client"][0] + button["rect"][0] + button["rect"][2] // 2
        y = window["client"][1] + button["rect"][1] + button["rect"][3] // 2
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])

    def activate(self):
        """Clicks btgo, checks the code dialog, confirms with Enter; gives the code."""
        if os.path.exists(self.record):
            os.remove(self.record)
        self.app.click(*centre(BTGO))
        dialog = wait_for(lambda: self.top_window("Choix Code"), 20)
        assert dialog, "the dialog Choix Code did not appear"
        codes = [c["text"] for c in dialog["children"] if re.fullmatch(r"\d{4}", c["text"])]
        assert len(codes) == 1, dialog
        code = codes[0]
        assert 1000 <= int(code) <= 9998, code
        self.app.screenshot(os.path.join(artifact_dir(), "maintenance_code_dialog.png"))
        assert press_in("Choix Code", "Return"), "the dialog Choix Code went away"
        assert wait_for(lambda: os.path.exists(self.record), 20), "the stand-in did not start"
        return code


class MaintenanceTest(unittest.TestCase):
    def test_activate_count_deactivate_and_close(self):
        standin = os.path.join(build_dir(), "winvnc_standin.exe")
        leftover = []
        with App(files={"winvnc.exe": standin}) as app:
            try:
                s = Session(app)
                app.start()

                code = s.activate()
                activated = time.monotonic()
                with open(s.record, "rb") as f:
                    recorded = f.read()
                self.assertEqual(
                    recorded,
                    ('"%s"  -id:%s -autoreconnect -connect 127.0.0.1:5500 -run ' % (s.server, code)).encode())
                note("the stand-in winvnc.exe was started with the command line: %s" % recorded.decode())
                self.assertEqual(len(app.standin_pids()), 1)
                labels = app.label_texts()
                self.assertEqual(labels[ED_CODE], "Code : " + code)
                if time.monotonic() - activated < 8:
                    self.assertEqual(labels[COUNTDOWN], "Maintenance démarrée")
                first = wait_for(lambda: app.label_texts()[COUNTDOWN] != "Maintenance démarrée", 25, 0.5)
                self.assertTrue(first)
                # The countdown follows the clock: its first text is that of the tick that reached ten
                # seconds, later by a second when the tick came late (a loaded or emulated machine).
                shown = app.label_texts()[COUNTDOWN]
                parts = re.fullmatch(r"(\d+)'(\d+)'' / (\d+)'(\d+)''", shown)
                self.assertTrue(parts, shown)
                spent = int(parts[1]) * 60 + int(parts[2])
                left = int(parts[3]) * 60 + int(parts[4])
                self.assertIn(spent, (10, 11, 12), shown)
                self.assertEqual(spent + left, 7200, shown)
                app.screenshot(os.path.join(artifact_dir(), "maintenance_running.png"))

                app.click(*centre(BTSTOP))
                self.assertTrue(wait_for(lambda: not app.standin_pids(), 15), "btstop leaves the stand-in running")
                labels = app.label_texts()
                self.assertEqual(labels[ED_CODE], "")
                self.assertEqual(labels[COUNTDOWN], "Maintenance stoppée")

                # Closing while the server runs asks; "Annuler" keeps everything, "OK" ends only the program.
                s.activate()
                app.key("alt+F4")
                box = wait_for(lambda: s.top_window("Erreur"), 20)
                self.assertTrue(box, "no confirmation on close")
                self.assertIn(CLOSE_QUESTION, [c["text"] for c in box["children"]])
                app.screenshot(os.path.join(artifact_dir(), "maintenance_close_question.png"))
                s.click_button(box, "Annuler")
                self.assertTrue(wait_for(lambda: not s.top_window("Erreur"), 15))
                self.assertFalse(app.wait_exit(2), "Annuler ended the program")
                self.assertIsNotNone(app.main_window())

                app.key("alt+F4")
                self.assertTrue(wait_for(lambda: s.top_window("Erreur"), 20), "no confirmation the second time")
                self.assertTrue(press_in("Erreur", "Return"))  # "OK" has the focus
                self.assertTrue(app.wait_exit(20), "OK did not end the program")
                leftover = app.standin_pids()
                self.assertEqual(len(leftover), 1, "the stand-in must outlive a confirmed close")
            finally:
                for pid in leftover or app.standin_pids():
                    subprocess.run(["kill", str(pid)])


if __name__ == "__main__":
    unittest.main()
