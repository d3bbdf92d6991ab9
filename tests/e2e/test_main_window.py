"""The real program's main window under Wine: texts, place, hot-tracking of the link labels, quitting."""

import os
import time
import unittest

from e2e_lib import (App, artifact_dir, calm_look, centre, wait_for, AWAY, BTGO, BTSTOP, COUNTDOWN, ED_CODE, LABEL1,
                     LACHANNEL, LAMSGERROR, LOGO, QUITTER)

ORANGE = (232, 128, 0)
BOX = (182, 189, 210)


def area(rect):
    return rect[2] * rect[3]


def pointed_at(app, rect, name):
    """The count of orange and of grey-blue box pixels in rect with the pointer at its centre, and the shot."""
    app.move(*centre(rect))
    time.sleep(0.6)
    shot = app.screenshot(os.path.join(artifact_dir(), "main_window_%s.png" % name))
    return (
        shot.count(rect, lambda p: p == ORANGE),
        shot.count(rect, lambda p: p == BOX),
        shot,
    )


class MainWindowTest(unittest.TestCase):
    def test_window_texts_place_plain_look_and_quitter(self):
        with App() as app:
            app.start()
            main = app.main_window()
            self.assertIsNotNone(main, "no main window listed by window_texts.exe")
            self.assertEqual(main["text"], "", "the title bar carries no caption text")
            self.assertEqual(main["client"][2:], [600, 450])
            self.assertEqual(app.geometry()[2:], (600, 450))

            # Centred on the whole primary screen, frame included.
            sx, sy = app.screen()
            wx, wy, ww, wh = main["window"]
            self.assertLessEqual(abs(wx - (sx - ww) // 2), 1, main["window"])
            self.assertLessEqual(abs(wy - (sy - wh) // 2), 1, main["window"])

            texts = {tuple(c["rect"]): c["text"] for c in main["children"]}
            self.assertEqual(
                texts,
                {
                    BTGO: "Activer la\r\nTélémaintenance",
                    QUITTER: "Quitter",
                    BTSTOP: "Désactiver la \r\nTélémaintenance",
                    LOGO: "",
                    ED_CODE: "",
                    COUNTDOWN: "",
                    LAMSGERROR: "Version : ",
                    LABEL1: "V 2.0",
                    LACHANNEL: "",
                },
            )

            # The taskbar button takes its name from the application window.
            app_windows = [w for w in app.windows() if w["class"] == "TelemaintApplication"]
            self.assertEqual([w["text"] for w in app_windows], ["Télémaintenance"])

            calm = calm_look(app, "main_window.png")
            # The plain look: the sky-blue "V 2.0" strip and no hot colours anywhere.
            self.assertEqual(calm.client_pixel(34, 100), (166, 202, 240))
            for rect in (BTGO, QUITTER, BTSTOP, LOGO):
                self.assertEqual(calm.count(rect, lambda p: p == ORANGE), 0, rect)
                self.assertEqual(calm.count(rect, lambda p: p == BOX), 0, rect)

            app.click(*centre(QUITTER))
            self.assertTrue(app.wait_exit(15), "a click on Quitter ends the program")
            self.assertEqual(app.exit_code, 0)

    def test_link_labels_hot_track_under_the_pointer_only(self):
        with App() as app:
            app.start()
            calm = calm_look(app, "main_window_calm.png")

            orange, box, _ = pointed_at(app, BTSTOP, "btstop")
            self.assertGreater(orange, 50, "btstop turns orange")
            self.assertEqual(box, 0, "btstop changes only its font")

            orange, box, _ = pointed_at(app, QUITTER, "quitter")
            self.assertGreater(orange, 50, "Quitter turns orange")
            # The whole rectangle but the text takes the grey-blue box, also where the grey lines overlap it.
            self.assertGreater(box, area(QUITTER) * 0.8, "Quitter shows the grey-blue box")

            _, box, _ = pointed_at(app, LOGO, "logo")
            self.assertEqual(box, area(LOGO), "the logo area is covered by the grey-blue box")

            _, _, shot = pointed_at(app, BTGO, "btgo")
            x0, y0, w, h = BTGO
            changed = [
                (x, y)
                for y in range(y0, y0 + h)
                for x in range(x0, x0 + w)
                if shot.client_pixel(x, y) != calm.client_pixel(x, y)
            ]
            # The pointer itself is not in X screenshots, so nothing at all may change.
            self.assertEqual(changed, [], "btgo does not hot-track")

            # With the left button held down (pressed on the picture) the label stays plain.
            app.move(*AWAY)
            time.sleep(0.3)
            os.system("xdotool mousedown 1")
            try:
                _, box, _ = pointed_at(app, QUITTER, "quitter_button_down")
            finally:
                os.system("xdotool mouseup 1")
            self.assertEqual(box, 0, "no hot-tracking while the left button is held down")

            # Leaving gives the plain look back.
            again = calm_look(app, "main_window_left.png")
            self.assertEqual(again.count(QUITTER, lambda p: p == BOX), 0)

    def test_quitter_answers_where_the_grey_lines_overlap_it(self):
        # A version too long for the line, so that its tooltip has something to show.
        version = "2.4.1 " + "edition des magasins " * 6
        with App(files={"maint.ini": ("[global]\r\nversion=%s\r\n" % version).encode("ascii")}) as app:
            app.start()
            # Quitter's bottom strip under laMsgError, and its top right corner under Countdown.
            for name, point in (("strip", (330, 437)), ("corner", (372, 388))):
                app.move(*AWAY)
                time.sleep(0.5)
                app.move(*point)
                time.sleep(0.6)
                shot = app.screenshot(os.path.join(artifact_dir(), "quitter_%s.png" % name))
                self.assertGreater(shot.count(QUITTER, lambda p: p == ORANGE), 50, name)
                self.assertGreater(shot.count(QUITTER, lambda p: p == BOX), area(QUITTER) * 0.8, name)

            # Beside Quitter the line shows its whole text while the pointer rests on it.
            app.move(*AWAY)
            time.sleep(0.5)
            app.move(500, 440)
            tip = wait_for(lambda: [w for w in app.windows() if w["class"].lower() == "tooltips_class32"], 10)
            app.screenshot(os.path.join(artifact_dir(), "message_tooltip.png"))
            self.assertTrue(tip, "no tooltip over the cut line")

            app.click(330, 437)
            self.assertTrue(app.wait_exit(15), "a click on Quitter's bottom strip ends the program")
            self.assertEqual(app.exit_code, 0)

    def test_version_label_shows_installed_version(self):
        with App(files={"maint.ini": b"[global]\r\nversion=2.4.1 beta\r\n"}) as app:
            app.start()
            self.assertEqual(app.label_texts()[LAMSGERROR], "Version : 2.4.1 beta")


if __name__ == "__main__":
    unittest.main(verbosity=2)
