"""What the window says of an open channel, end to end: the real program under Wine and the stand-in
winvnc.exe, which connects out to the host and port of its command line as the real server does (again
every two seconds while it cannot, and after a drop), toward a listener of this test on the loopback."""

import os
import socket
import threading
import time
import unittest

from e2e_lib import (App, artifact_dir, build_dir, centre, note, support_host, wait_for, BTSTOP, COUNTDOWN,
                     LACHANNEL)
from test_maintenance import Session

# The support server's address in the test builds: a loopback address, and the program's fixed port.
SUPPORT = (support_host(), 5500)
CONNECTING = "Connexion au support en cours"
LINKED = "Relié au support"
# The program waits this long for a connection, then looks at the support server itself (at most 10 s).
PATIENCE_SECONDS = 30
STANDIN = os.path.join(build_dir(), "winvnc_standin.exe")


class SupportServer:
    """A listener on the support server's address that accepts and holds every connection until dropped."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(SUPPORT)
        self.sock.listen(8)
        self.accepted = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.accepted.append(conn)

    def close(self):
        """Drops every connection and stops listening: a support server that went away."""
        for c in self.accepted:
            c.close()
        # Wakes the accepting thread: a close alone would leave the port held by its waiting accept.
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()


def channel(app):
    return app.label_texts().get(LACHANNEL)


class ChannelTest(unittest.TestCase):
    def test_linked_dropped_and_linked_again(self):
        server = SupportServer()
        with App(files={"winvnc.exe": STANDIN}) as app:
            try:
                app.start()
                self.assertEqual(channel(app), "", "the window speaks of a channel before one is open")
                Session(app).activate()
                self.assertTrue(wait_for(lambda: channel(app) == LINKED, 20), channel(app))
                self.assertTrue(server.accepted, "the window said linked, but no connection reached the support")
                app.screenshot(os.path.join(artifact_dir(), "channel_linked.png"))

                server.close()
                self.assertTrue(wait_for(lambda: channel(app) == CONNECTING, 15), channel(app))
                server = SupportServer()
                self.assertTrue(wait_for(lambda: channel(app) == LINKED, 20), channel(app))

                app.click(*centre(BTSTOP))
                self.assertTrue(wait_for(lambda: not app.standin_pids(), 15))
                self.assertEqual(channel(app), "")
            finally:
                server.close()

    def test_unreachable_with_its_reason_then_linked(self):
        with App(files={"winvnc.exe": STANDIN}) as app:
            app.start()
            started = time.monotonic()
            Session(app).activate()
            self.assertEqual(channel(app), CONNECTING)
            said = wait_for(lambda: channel(app).startswith("Support injoignable"), PATIENCE_SECONDS + 30, 0.5)
            waited = time.monotonic() - started
            self.assertTrue(said, channel(app))
            self.assertGreaterEqual(waited, PATIENCE_SECONDS - 1)
            self.assertEqual(channel(app), "Support injoignable : connexion refusée")
            note("unreachable said after %.0f s: %s" % (waited, channel(app)))
            app.screenshot(os.path.join(artifact_dir(), "channel_unreachable.png"))
            server = SupportServer()
            try:
                self.assertTrue(wait_for(lambda: channel(app) == LINKED, 20), channel(app))
            finally:
                server.close()
            app.click(*centre(BTSTOP))
            self.assertTrue(wait_for(lambda: not app.standin_pids(), 15))

    def test_a_server_that_never_connects_is_never_shown_linked(self):
        server = SupportServer()
        with App(files={"winvnc.exe": STANDIN, "winvnc.exe.mode": b" -noconnect"}) as app:
            try:
                app.start()
                Session(app).activate()
                seen = set()
                deadline = time.monotonic() + PATIENCE_SECONDS + 30
                while time.monotonic() < deadline:
                    seen.add(channel(app))
                    if channel(app).startswith("Support injoignable"):
                        break
                    time.sleep(0.3)
                self.assertNotIn(LINKED, seen)
                self.assertEqual(channel(app), "Support injoignable : winvnc ne s'y connecte pas")
                for _ in range(5):  # the program's own look at the port is over: nothing changes it
                    time.sleep(1)
                    self.assertNotEqual(channel(app), LINKED)
                app.click(*centre(BTSTOP))
                self.assertTrue(wait_for(lambda: not app.standin_pids(), 15))
            finally:
                server.close()

    def test_a_server_that_ends_by_itself_is_said_at_once(self):
        with App(files={"winvnc.exe": STANDIN, "winvnc.exe.mode": b" -exit:3"}) as app:
            s = Session(app)
            app.start()
            s.activate()
            self.assertTrue(wait_for(lambda: channel(app) == "winvnc s'est arrêté", 15), channel(app))
            self.assertFalse(app.standin_pids())
            # The countdown goes on; deactivation and closing behave as with no server running.
            self.assertTrue(wait_for(lambda: "/" in app.label_texts()[COUNTDOWN], 20), app.label_texts()[COUNTDOWN])
            app.click(*centre(BTSTOP))
            self.assertTrue(wait_for(lambda: app.label_texts()[COUNTDOWN] == "Maintenance stoppée", 15))
            self.assertEqual(channel(app), "")
            self.assertIsNone(s.top_window("Erreur"))
            app.key("alt+F4")
            self.assertTrue(app.wait_exit(20), "closing asked, or did not close, with no server running")


if __name__ == "__main__":
    unittest.main(verbosity=2)
