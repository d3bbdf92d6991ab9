"""The main window from the keyboard alone and as a screen reader reads it: the real program under Wine,
keys typed through the X server, and the labels read from another process through MSAA."""

import json
import os
import re
import signal
import time
import unittest

from e2e_lib import (App, artifact_dir, build_dir, calm_look, press_in, run_helper, wait_for, BTGO, BTSTOP,
                     COUNTDOWN, ED_CODE, LABEL1, LAMSGERROR, LOGO, QUITTER)

ROLE_LINK = 0x1E
ROLE_STATIC_TEXT = 0x29
STATE_UNAVAILABLE = 0x1
STATE_FOCUSED = 0x4
CLICK = "Cliquer"
# The commands in the order Tab visits them, by their names.
TAB_ORDER = ["Activer la Télémaintenance", "Désactiver la Télémaintenance", "Quitter", "Site du fournisseur"]


def accessible(*args):
    """The main window's children as accessible_labels.exe reads them from another process, by their place,
    with the helper's exit code."""
    code, out = run_helper("accessible_labels.exe", *args)
    return code, {tuple(c["rect"]): c for c in json.loads(out or "[]")}


def focused():
    names = [c["name"] for c in accessible()[1].values() if c.get("state", 0) & STATE_FOCUSED]
    return names[0] if len(names) == 1 else names


def border_changes(before, after, rect):
    """How many pixels of rect's outline differ between two shots."""
    x, y, w, h = rect
    points = [(x + i, y) for i in range(w)] + [(x + i, y + h - 1) for i in range(w)]
    points += [(x, y + j) for j in range(h)] + [(x + w - 1, y + j) for j in range(h)]
    return sum(1 for p in points if before.client_pixel(*p) != after.client_pixel(*p))


class KeyboardTest(unittest.TestCase):
    def test_tab_reaches_the_commands_and_return_and_space_act(self):
        standin = os.path.join(build_dir(), "winvnc_standin.exe")
        with App(files={"winvnc.exe": standin}) as app:
            try:
                app.start()
                plain = calm_look(app, "keyboard_before_tab.png")
                self.assertEqual(focused(), [], "a command has the focus before any key")

                reached = []
                for _ in TAB_ORDER:
                    app.key("Tab")
                    reached.append(focused())
                self.assertEqual(reached, TAB_ORDER)
                app.key("Tab")
                self.assertEqual(focused(), TAB_ORDER[0], "Tab does not go round")
                app.key("shift+Tab")
                self.assertEqual(focused(), TAB_ORDER[-1], "Shift+Tab does not go back")
                app.key("Tab")
                self.assertEqual(focused(), TAB_ORDER[0])

                cue = app.screenshot(os.path.join(artifact_dir(), "keyboard_focus_on_btgo.png"))
                self.assertGreater(border_changes(plain, cue, BTGO), 100, "no focus cue around btgo")
                for other in (BTSTOP, QUITTER, LOGO):
                    self.assertEqual(border_changes(plain, cue, other), 0, other)

                app.key("Return")
                self.assertTrue(wait_for(lambda: any(w["text"] == "Choix Code" for w in app.windows()), 20),
                                "Return on btgo did not open the code dialog")
                self.assertTrue(press_in("Choix Code", "Return"))
                self.assertTrue(wait_for(lambda: app.label_texts()[ED_CODE].startswith("Code : "), 20))
                self.assertTrue(wait_for(lambda: focused() == TAB_ORDER[0], 10), "the focus did not come back")

                # F5 is previewed by the window while a command has the focus: two more hours, which the
                # countdown's first text shows (spent and left add up to four hours).
                app.key("F5")
                self.assertEqual(focused(), TAB_ORDER[0])
                shown = wait_for(lambda: re.fullmatch(r"(\d+)'(\d+)'' / (\d+)'(\d+)''", app.label_texts()[COUNTDOWN]),
                                 30, 0.5)
                self.assertTrue(shown, app.label_texts()[COUNTDOWN])
                spent, left = int(shown[1]) * 60 + int(shown[2]), int(shown[3]) * 60 + int(shown[4])
                self.assertEqual(spent + left, 4 * 3600, "F5 did nothing while btgo had the focus")

                app.key("Tab", "space")
                self.assertTrue(wait_for(lambda: app.label_texts()[COUNTDOWN] == "Maintenance stoppée", 15),
                                "Space on btstop did not deactivate")
                self.assertEqual(app.label_texts()[ED_CODE], "")
            finally:
                # A stand-in left running by a failure here must not outlive the test.
                for pid in app.standin_pids():
                    os.kill(pid, signal.SIGKILL)


class ContextMenuTest(unittest.TestCase):
    def test_shift_f10_and_the_menu_key_open_the_menu_that_opens_the_journal(self):
        with App() as app:
            notepads = []
            try:
                app.start()
                journal = os.path.join(app.dir, "journal.txt")
                self.assertFalse(os.path.exists(journal))
                for keys in (["shift+F10"], ["Tab", "Menu"]):
                    app.key(*keys)
                    menu = wait_for(lambda: app.windows("#32768"), 20)
                    self.assertTrue(menu, "%s opened no menu" % keys)
                    app.screenshot(os.path.join(artifact_dir(), "context_menu.png"))
                    app.key("Escape")
                    self.assertTrue(wait_for(lambda: not app.windows("#32768"), 20), "Escape left the menu open")
                # "Ouvrir le journal": created empty, then opened in the user's editor through the shell.
                app.key("shift+F10")
                self.assertTrue(wait_for(lambda: app.windows("#32768"), 20))
                app.key("Down", "Return")
                notepads = wait_for(lambda: App._pids_running(journal), 30)
                self.assertTrue(notepads, "no editor opened the journal")
                self.assertTrue(os.path.exists(journal))
                self.assertNotIn("journal", app.label_texts()[LAMSGERROR].lower())
            finally:
                for pid in notepads or []:
                    os.kill(pid, signal.SIGKILL)


class ScreenReaderTest(unittest.TestCase):
    def test_commands_are_links_and_texts_are_named_by_what_they_show(self):
        with App() as app:
            app.start()
            code, found = accessible()
            self.assertEqual(code, 0)
            commands = {BTGO: TAB_ORDER[0], BTSTOP: TAB_ORDER[1], QUITTER: TAB_ORDER[2], LOGO: TAB_ORDER[3]}
            for rect, name in commands.items():
                c = found[rect]
                self.assertEqual((c.get("role"), c.get("name"), c.get("action")), (ROLE_LINK, name, CLICK), c)
            # Named by what they show: their lines joined by single blanks.
            for rect in (ED_CODE, COUNTDOWN, LAMSGERROR, LABEL1):
                c = found[rect]
                self.assertEqual((c.get("role"), c.get("name"), c.get("action")),
                                 (ROLE_STATIC_TEXT, " ".join(c["text"].split()), ""), c)
            self.assertEqual(found[LAMSGERROR]["name"], "Version :")
            self.assertTrue(found[LABEL1]["name"].startswith("V "), found[LABEL1])

            code, _ = accessible("click", TAB_ORDER[1])
            self.assertEqual(code, 0, "btstop refused its default action")
            self.assertTrue(wait_for(lambda: app.label_texts()[COUNTDOWN] == "Maintenance stoppée", 15),
                            "the default action of btstop did not deactivate")
            self.assertEqual(accessible()[1][COUNTDOWN]["name"], "Maintenance stoppée")

    def test_a_screen_readers_click_under_the_code_dialog_is_refused(self):
        # Under the dialog the main window is disabled: the mouse cannot click btgo, nor can a screen
        # reader. Were its click run, the activation would run again inside the dialog's own loop.
        standin = os.path.join(build_dir(), "winvnc_standin.exe")
        with App(files={"winvnc.exe": standin}) as app:
            try:
                app.start()
                app.key("Tab", "Return")
                dialogs = lambda: [w for w in app.windows() if w["text"] == "Choix Code"]
                self.assertTrue(wait_for(lambda: len(dialogs()) == 1, 20), "no code dialog")
                code, found = accessible("click", TAB_ORDER[0])
                self.assertEqual(code, 1, "the default action of btgo ran under the code dialog")
                self.assertTrue(found[BTGO].get("state", 0) & STATE_UNAVAILABLE, found[BTGO])
                time.sleep(2)
                self.assertEqual(len(dialogs()), 1)
                self.assertTrue(press_in("Choix Code", "Return"))
                self.assertTrue(wait_for(lambda: app.label_texts()[ED_CODE].startswith("Code : "), 20))
                time.sleep(3)
                self.assertEqual(dialogs(), [], "a second dialog came after Valider")
                self.assertEqual(len(app.standin_pids()), 1, "one Valider started more than one server")
                code, _ = accessible("click", TAB_ORDER[1])
                self.assertEqual(code, 0, "the default action is refused once the dialog has gone")
                self.assertTrue(wait_for(lambda: not app.standin_pids(), 15))
            finally:
                for pid in app.standin_pids():
                    os.kill(pid, signal.SIGKILL)


if __name__ == "__main__":
    unittest.main(verbosity=2)
