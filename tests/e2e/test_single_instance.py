"""One running copy per session: a second start brings the running window to the front and ends."""

import subprocess
import unittest

from e2e_lib import App, QUITTER, centre, note, press_in, wait_for, wine
from test_update_faults import holding


class SingleInstanceTest(unittest.TestCase):
    def test_second_start_brings_the_first_forward_and_ends(self):
        with App() as first, App() as elsewhere:
            first.start()
            # Another program takes the front first, so that bringing the window forward shows.
            other = wine("notepad")
            try:
                self.assertTrue(wait_for(lambda: any(w["class"] == "Notepad" and w["foreground"]
                                                     for w in first.windows()), 30),
                                "notepad did not take the front")
                self.assertFalse(first.main_window()["foreground"])

                # The same program again, then a copy in another folder: the session holds one.
                for again in (first, elsewhere):
                    second = again.spawn()
                    try:
                        self.assertEqual(second.wait(60), 0, "the second start ends by itself")
                    except subprocess.TimeoutExpired:
                        second.kill()
                        second.wait()
                        self.fail("the second start is still running")
                    self.assertIsNone(first.proc.poll(), "the first copy runs on")
                    listing = first.windows()
                    mains = [w for w in listing if w["class"] == "TFlance_maintenance"]
                    apps = [w for w in listing if w["class"] == "TelemaintApplication"]
                    self.assertEqual(len(mains), 1, listing)
                    self.assertEqual(len(apps), 1, listing)
                    if again is first:
                        self.assertTrue(wait_for(lambda: first.main_window()["foreground"], 10),
                                        "the running window came to the front")
            finally:
                other.kill()
                other.wait()
                wine("taskkill", "/f", "/im", "notepad.exe").wait(30)

            # Once it has ended, a new start runs as usual.
            first.click(*centre(QUITTER))
            self.assertTrue(first.wait_exit(15))
            first.start()
            self.assertIsNotNone(first.main_window())

    def test_a_claim_without_a_window_is_said_and_ends(self):
        # Another program holds the claim and shows no window of the program, as a copy stuck before its
        # window would: the start waits for the window, then says why it ends.
        with App() as app, holding("claim", 60):
            start = app.spawn()
            try:
                boxes = wait_for(lambda: [w for w in app.windows() if w["text"] == "Erreur"], 30)
                self.assertTrue(boxes, "no box")
                texts = " ".join(c["text"] for c in boxes[0]["children"])
                self.assertIn("une autre copie est en train de démarrer, ou elle est bloquée", texts)
                self.assertFalse(app.windows("TFlance_maintenance"), "a main window was made")
                self.assertTrue(press_in("Erreur"))
                self.assertEqual(start.wait(30), 1)
                note("the start said: %s" % texts)
            finally:
                if start.poll() is None:
                    start.kill()
                    start.wait()


if __name__ == "__main__":
    unittest.main(verbosity=2)
