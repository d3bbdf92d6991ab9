"""The remote-maintenance channel end to end: the real program under Wine with the stand-in winvnc.exe,
activated, counted, deactivated and closed with the mouse and keyboard as a shop user would."""

import os
import re
import signal
import subprocess
import time
import unittest

from e2e_lib import (App, artifact_dir, build_dir, centre, journal_events, note, press_in, support_host, wait_for,
                     windows_path, wine, BTGO, BTSTOP, COUNTDOWN, ED_CODE)

CLOSE_QUESTION = "La maintenance est toujours active\r\n Fermez quand même ?"
# Within this time of the program's end the server has ended with it, or has been let live on.
SERVER_END_SECONDS = 5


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
                    ('"%s"  -id:%s -autoreconnect -connect %s:5500 -run ' % (s.server, code, support_host())).encode())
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
                # Given the time the program's end takes to reach what it would take with it.
                self.assertFalse(wait_for(lambda: not app.standin_pids(), SERVER_END_SECONDS),
                                 "the stand-in must outlive a confirmed close")
                leftover = app.standin_pids()
                self.assertEqual(len(leftover), 1, "the stand-in must outlive a confirmed close")
            finally:
                for pid in leftover or app.standin_pids():
                    subprocess.run(["kill", str(pid)])

    def test_a_server_that_is_no_program_is_reported_and_nothing_shows_started(self):
        # A damaged winvnc.exe, or one a scanner has emptied: the shell cannot start it.
        with App(files={"winvnc.exe": b"ceci n'est pas un programme\r\n"}) as app:
            s = Session(app)
            app.start()
            app.click(*centre(BTGO))
            self.assertTrue(press_in("Choix Code", "Return"), "no code dialog")
            box = wait_for(lambda: s.top_window("Erreur"), 20)
            self.assertTrue(box, "no error box for a server that could not be launched")
            texts = [c["text"] for c in box["children"]]
            said = [t for t in texts if t.startswith("Impossible de lancer winvnc : ")]
            self.assertEqual(len(said), 1, texts)
            reason = said[0][len("Impossible de lancer winvnc : "):]
            self.assertTrue(reason.strip(), "the system's reason is missing: %r" % said[0])
            self.assertNotIn("%1", reason)
            note("the launch failed with the box: %s" % said[0])
            labels = app.label_texts()
            self.assertEqual((labels[ED_CODE], labels[COUNTDOWN]), ("", "Maintenance stoppée"))
            app.screenshot(os.path.join(artifact_dir(), "maintenance_launch_failed.png"))
            self.assertTrue(press_in("Erreur", "Return"))
            self.assertTrue(wait_for(lambda: not s.top_window("Erreur"), 15))
            # No countdown begins: past its first refresh the window still shows the deactivated state.
            time.sleep(11)
            labels = app.label_texts()
            self.assertEqual((labels[ED_CODE], labels[COUNTDOWN]), ("", "Maintenance stoppée"))
            self.assertFalse(app.wait_exit(0), "the program ended")

    def test_a_server_it_did_not_start_and_cannot_end_never_blocks_it(self):
        # A winvnc.exe that this program did not start and may not end, as a VNC service of the system or
        # one of another account: the stand-in with its right to be ended taken away from everyone, from
        # another folder. The channel opens and closes as if it were not there.
        standin = os.path.join(build_dir(), "winvnc_standin.exe")
        with App(files={"winvnc.exe": standin}) as app, App(files={"winvnc.exe": standin}) as elsewhere:
            foreign = wine(windows_path(os.path.join(elsewhere.dir, "winvnc.exe")), "-unendable")
            try:
                self.assertTrue(wait_for(lambda: os.path.exists(os.path.join(elsewhere.dir, "winvnc.exe.cmdline")),
                                         30), "the foreign stand-in did not start")
                s = Session(app)
                app.start()
                code = s.activate()
                self.assertEqual(app.label_texts()[ED_CODE], "Code : " + code)
                self.assertIsNone(s.top_window("Erreur"))
                self.assertEqual(len(app.standin_pids()), 1)
                app.click(*centre(BTSTOP))
                self.assertTrue(wait_for(lambda: not app.standin_pids(), 15), "ours was not ended")
                self.assertTrue(wait_for(lambda: app.label_texts()[COUNTDOWN] == "Maintenance stoppée", 15))
                self.assertIsNone(s.top_window("Erreur"), "a box about a server that is not ours")
                self.assertTrue(elsewhere.standin_pids(), "the foreign stand-in was ended")
                app.key("alt+F4")
                self.assertTrue(app.wait_exit(20), "closing asked about a server that is not ours")
            finally:
                for pid in elsewhere.standin_pids():
                    os.kill(pid, signal.SIGKILL)
                foreign.wait(30)

    def test_a_program_that_dies_takes_the_server_with_it(self):
        standin = os.path.join(build_dir(), "winvnc_standin.exe")
        with App(files={"winvnc.exe": standin}) as app:
            try:
                app.start()
                Session(app).activate()
                self.assertEqual(len(app.standin_pids()), 1)
                program = app.program_pids()
                self.assertTrue(program, "the program's process is not listed")
                # As a crash or "End task" ends it: at once, with nothing of its own run.
                for pid in program:
                    os.kill(pid, signal.SIGKILL)
                self.assertTrue(app.wait_exit(10), "the program outlived SIGKILL")
                self.assertTrue(wait_for(lambda: not app.standin_pids(), SERVER_END_SECONDS),
                                "the stand-in server outlived the program that died")
                note("the stand-in ended with the program killed (pids %s)" % program)

                # The journal said the channel opened, and never that it closed: the next start says so.
                opened = journal_events(app.dir)[-1]
                self.assertTrue(opened[1].startswith("Télémaintenance activée : code "), opened)
                app.start()
                events = journal_events(app.dir)
                self.assertEqual(events[-1][1], "Fin non enregistrée : le programme s'est arrêté pendant la "
                                 "télémaintenance ouverte à " + opened[0][11:16], events)
                note("after the kill, the next start wrote: %s" % events[-1][1])
            finally:
                for pid in app.standin_pids():
                    subprocess.run(["kill", str(pid)])


if __name__ == "__main__":
    unittest.main()
