"""Shared helpers for the end-to-end tests: the real Telemaintenance.exe under Wine on an X display.

Environment (set by CTest, see cmake/windows_tests.cmake; scripts/wine_env.sh sets the rest):
  TELEMAINT_BUILD_DIR   the Windows build folder (Telemaintenance.exe and the helper programs)
  DISPLAY, WINEPREFIX   the display and Wine prefix to use; without a usable DISPLAY, ensure_display()
                        starts an Xvfb of its own.
  TELEMAINT_WINE        the command that runs a Windows program, when not `wine` (the 32-bit build runs
                        under scripts/win32_wine.sh, Wine 32 in an isolated root that sees the same paths)

API (everything else in this module is private):

  app = App(files={"maint.ini": b"[GLOBAL]\\r\\nVERSION=1.0\\r\\n", "winvnc.exe": "/path/to/exe"})
      A fresh temporary application directory holding a copy of the program (exe=... for another one)
      and the given files (bytes, or a path to copy). Use as a context manager: leaving it ends the
      program and removes the directory.
  app.start(timeout=30)        starts it under Wine and waits for its main window; gives the X window id
  app.spawn()                  one more start of the same program, waiting for nothing; gives the Popen
  app.window                   X window id of the main window (its client area: Wine draws no frame
                               without a window manager)
  app.geometry()               (x, y, width, height) of the client area on the screen
  app.move(x, y)               moves the pointer to client coordinates
  app.click(x, y)              left click at client coordinates
  app.key(*keys)               xdotool key names ("F5", "alt+F4", "Return") to the main window
  app.windows(cls=None)        the visible top-level windows of the Wine desktop, with their children:
                               a list of dicts {"hwnd", "class", "text", "window": [x, y, w, h],
                               "client": [x, y, w, h], "enabled", "foreground", "children": [{"hwnd",
                               "class", "text", "rect": [x, y, w, h] in the parent's client area,
                               "visible"}]}; cls filters by Windows class (e.g. "TFlance_maintenance")
  app.screen()                 (width, height) of the primary screen as Windows sees it
  app.main_window()            the entry of windows() for the main window (class TFlance_maintenance)
  app.label_texts()            {(x, y, w, h): text} of the main window's child windows, by their place
  app.screenshot(path)         the whole screen as PNG at path; gives a Shot for pixel probes
  app.wait_exit(timeout)       True when the program has ended within timeout seconds
  app.exit_code                its exit code once ended (None before)
  app.dir                      the application directory (a Unix path)

  Shot.pixel(x, y)             (r, g, b) at screen coordinates; Shot.client_pixel(x, y) in the main
                               window's client area; Shot.count(rect, predicate) counts the pixels of a
                               client rectangle (x, y, w, h) whose (r, g, b) satisfy predicate
  app.standin_pids()           pids of the stand-in winvnc.exe started from this application directory
  app.program_pids()           pids of the program's own processes (as ps lists them), for ending it as a
                               crash or "End task" would, with nothing of its own run: os.kill(pid, SIGKILL)
  press_in(caption, key="Return")  waits for the visible top-level window of that caption and types the key
                               into it through the X server, as a user would; False when none appeared
  BTGO, BTSTOP, QUITTER, LOGO, ED_CODE, COUNTDOWN, LAMSGERROR, LABEL1
                               the main window's labels: (left, top, width, height) in its client area;
                               centre(rect) gives a rectangle's middle point
  note(text)                   a line "e2e: text" for the test log (app.start, click and key write theirs)
  pe_kind(path)                "PE32 i386" or "PE32+ x86-64": what a Windows executable was built for
  windows_path(unix_path)      the path as Wine's programs see it (drive Z:)
  wine(*args)                  starts a program under Wine (for example Wine's own "notepad"); gives the Popen
  run_helper(name, *args)      runs a helper program of the build folder under Wine and waits for it; gives
                               (exit code, standard output)
  build_dir(), artifact_dir()  the build folder; a folder under it for screenshots worth keeping
  AWAY, calm_look(app, name)   a point of the picture that no label covers; a screenshot (a Shot) taken in
                               artifact_dir() with the pointer there, once the labels have dropped their hot look
  wait_for(predicate, timeout) polls until predicate() is true; gives its last value
"""

import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

_xvfb = None

# Places (left, top, width, height) of the main window's labels in its client area.
BTGO = (408, 208, 185, 49)
QUITTER = (224, 384, 153, 57)
BTSTOP = (400, 297, 190, 48)
LOGO = (32, 312, 121, 113)
ED_CODE = (328, 96, 257, 65)
COUNTDOWN = (368, 376, 209, 17)
LAMSGERROR = (280, 432, 313, 17)
LABEL1 = (0, 89, 35, 13)
LACHANNEL = (300, 172, 285, 17)


AWAY = (150, 200)  # a point of the picture that no label covers


def windows_path(unix_path):
    """The path as Wine's programs see it: the Unix root is drive Z:."""
    return "Z:" + unix_path.replace("/", "\\")


def note(text):
    print("e2e: " + text, flush=True)


def pe_kind(path):
    with open(path, "rb") as f:
        head = f.read(4096)
    pe = int.from_bytes(head[0x3C:0x40], "little")
    machine = int.from_bytes(head[pe + 4:pe + 6], "little")
    return {0x14C: "PE32 i386", 0x8664: "PE32+ x86-64"}.get(machine, "machine 0x%x" % machine)


def journal_events(folder):
    """The lines of the journal in `folder`, each as (stamp, event): UTF-8 after its mark, CR LF."""
    with open(os.path.join(folder, "journal.txt"), "rb") as f:
        data = f.read()
    assert data.startswith(b"\xef\xbb\xbf"), data[:20]
    lines = data[3:].decode("utf-8").split("\r\n")
    assert lines[-1] == "", "the last line is not whole: %r" % lines[-1]
    events = []
    for line in lines[:-1]:
        assert re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d\d:\d\d .*", line), line
        events.append((line[:26], line[27:]))
    return events


def centre(rect):
    return rect[0] + rect[2] // 2, rect[1] + rect[3] // 2


def build_dir():
    return os.environ["TELEMAINT_BUILD_DIR"]


def support_host():
    """The support server's address that the program under test was built with (a loopback address)."""
    return os.environ["TELEMAINT_SUPPORT_HOST"]


def artifact_dir():
    path = os.path.join(build_dir(), "screenshots")
    os.makedirs(path, exist_ok=True)
    return path


def calm_look(app, name):
    """A screenshot with the pointer on the picture, away from every label."""
    app.move(*AWAY)
    time.sleep(0.6)
    return app.screenshot(os.path.join(artifact_dir(), name))


def wait_for(predicate, timeout=10.0, interval=0.2):
    end = time.monotonic() + timeout
    value = predicate()
    while not value and time.monotonic() < end:
        time.sleep(interval)
        value = predicate()
    return value


def press_in(caption, key="Return", timeout=30):
    """A key to the visible top-level window of that caption, through the X server as a user's would
    come; False when no such window appeared within timeout seconds."""
    def find():
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % re.escape(caption)],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.split()
        return ids[-1] if ids else None
    window = wait_for(find, timeout, 0.3)
    if not window:
        return False
    time.sleep(0.3)  # let the modal loop settle
    subprocess.run(["xdotool", "windowactivate", "--sync", window], stderr=subprocess.DEVNULL)
    subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", key], stderr=subprocess.DEVNULL)
    return True


def ensure_display():
    """Starts a private Xvfb when DISPLAY is missing or unusable."""
    global _xvfb
    if os.environ.get("DISPLAY") and subprocess.run(
        ["xdpyinfo"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL
    ).returncode == 0:
        return
    read_fd, write_fd = os.pipe()
    _xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
    )
    os.close(write_fd)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_fd, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_fd)
    os.environ["DISPLAY"] = ":" + number.decode().strip()


def _run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, **kw)


def _wine(*args):
    return [os.environ.get("TELEMAINT_WINE") or "wine", *args]


def _wine_env():
    env = dict(os.environ)
    env.setdefault("WINEDEBUG", "-all")
    env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
    return env


def wine(*args):
    return subprocess.Popen(_wine(*args), env=_wine_env(), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def run_helper(name, *args):
    out = subprocess.run(_wine(os.path.join(build_dir(), name), *args), env=_wine_env(), stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, timeout=60)
    return out.returncode, out.stdout


class _EndedAtStart(RuntimeError):
    pass


class Shot:
    """A screenshot decoded to raw RGB (through ImageMagick, so no imaging module is needed)."""

    def __init__(self, png, origin=(0, 0)):
        self.path = png
        self.origin = origin  # the client area's top left on the screen when the shot was taken
        ppm = subprocess.run(["convert", png, "-depth", "8", "ppm:-"], stdout=subprocess.PIPE, check=True).stdout
        # P6 header: magic, width, height, maxval, each separated by whitespace.
        fields, pos = [], 0
        while len(fields) < 4:
            while ppm[pos:pos + 1].isspace():
                pos += 1
            start = pos
            while not ppm[pos:pos + 1].isspace():
                pos += 1
            fields.append(ppm[start:pos])
        self.width, self.height = int(fields[1]), int(fields[2])
        self.data = ppm[pos + 1:]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def client_pixel(self, x, y):
        return self.pixel(self.origin[0] + x, self.origin[1] + y)

    def count(self, rect, predicate):
        gx, gy = self.origin
        x, y, w, h = rect
        return sum(
            1
            for yy in range(gy + y, gy + y + h)
            for xx in range(gx + x, gx + x + w)
            if predicate(self.pixel(xx, yy))
        )


class App:
    def __init__(self, files=None, exe=None):
        ensure_display()
        self.dir = tempfile.mkdtemp(prefix="telemaint-e2e-")
        self.exe_path = os.path.join(self.dir, "Telemaintenance.exe")
        shutil.copy(exe or os.path.join(build_dir(), "Telemaintenance.exe"), self.exe_path)
        for name, content in (files or {}).items():
            target = os.path.join(self.dir, name)
            if isinstance(content, (bytes, bytearray)):
                with open(target, "wb") as f:
                    f.write(content)
            else:
                shutil.copy(content, target)
        self.proc = None
        self._errors = None
        self.window = None
        self.exit_code = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    @staticmethod
    def _pids_running(exe):
        """Wine shows a process's command line as it was given: a program of this folder's holds its unique
        path, as Windows writes it (started by a Windows program) or as Unix does (started by the test)."""
        paths = (windows_path(exe).lower(), exe.lower())
        out = subprocess.run(["ps", "-eo", "pid=,args="], stdout=subprocess.PIPE, text=True).stdout
        return [int(line.split(None, 1)[0]) for line in out.splitlines()
                if any(path in line.lower() for path in paths)]

    def standin_pids(self):
        return self._pids_running(os.path.join(self.dir, "winvnc.exe"))

    def program_pids(self):
        return self._pids_running(self.exe_path)

    def spawn(self):
        # What Wine says when it cannot start the program, for the error in _find_window.
        if self._errors:
            self._errors.close()
        self._errors = tempfile.TemporaryFile()
        env = _wine_env()
        if "WINEDEBUG" not in os.environ:
            # Wine's word when it has no display for a window ("nodrv_CreateWindow"), which -all hides.
            env["WINEDEBUG"] = "-all,err+winediag"
        return subprocess.Popen(
            _wine(self.exe_path), cwd=self.dir, env=env,
            stdout=subprocess.DEVNULL, stderr=self._errors,
        )

    def start(self, timeout=30):
        # No retry: a start that ends before its window fails the test with what Wine wrote. The one
        # such end seen that was not the program's (Wine's desktop ending between two tests) cannot
        # happen while the tests' desktop keeper runs (tests/helpers/desktop_keeper.cpp).
        self.proc = self.spawn()
        self.window = wait_for(self._find_window, timeout, 0.3)
        if not self.window:
            raise RuntimeError("the main window did not appear within %ss" % timeout)
        # Let the first paint and the activation settle.
        time.sleep(0.5)
        try:
            runner = os.readlink("/proc/%d/exe" % self.proc.pid)
        except OSError:
            runner = "?"
        note("started %s (%s) through %s: pid %d runs %s; main window %s, %dx%d"
             % (self.exe_path, pe_kind(self.exe_path), _wine()[0], self.proc.pid, runner, self.window,
                *self.geometry()[2:]))
        return self.window

    def _find_window(self):
        if self.proc.poll() is not None:
            self._errors.seek(0)
            said = self._errors.read()[-2000:].decode(errors="replace")
            raise _EndedAtStart("the program ended before showing its window (exit %s)%s"
                               % (self.proc.returncode, "; it wrote:\n" + said if said else ""))
        found = _run(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid)]).stdout.split()
        if not found:
            found = _run(["xdotool", "search", "--onlyvisible", "--class", "Telemaintenance.exe"]).stdout.split()
        # The application window that names the taskbar button is mapped as a 1x1 window: skip it.
        for w in found:
            if self._geometry_of(w)[2] > 1:
                return w
        return None

    @staticmethod
    def _geometry_of(window):
        out = _run(["xdotool", "getwindowgeometry", "--shell", window]).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return tuple(int(values.get(k, 0)) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def geometry(self):
        return self._geometry_of(self.window)

    def move(self, x, y):
        _run(["xdotool", "mousemove", "--window", self.window, str(x), str(y)])

    def click(self, x, y):
        note("click at (%d, %d) in the main window" % (x, y))
        _run(["xdotool", "mousemove", "--window", self.window, str(x), str(y), "click", "1"])

    def key(self, *keys):
        note("keys %s to the main window" % " ".join(keys))
        _run(["xdotool", "windowfocus", self.window, "key", *keys])

    def _listing(self, cls=None):
        helper = os.path.join(build_dir(), "window_texts.exe")
        args = _wine(helper, *([cls] if cls else []))
        # Wine's errors and the helper's exceptions, which a listing run never meets: should one end
        # without its listing, its error output says why.
        env = dict(_wine_env(), WINEDEBUG="-all,err+all,+seh")
        done = subprocess.run(args, capture_output=True, text=True, env=env, timeout=60)
        try:
            return json.loads(done.stdout)
        except ValueError:
            raise AssertionError("window_texts.exe ended with status %d and no listing: %s"
                                 % (done.returncode, done.stderr[-3000:])) from None

    def windows(self, cls=None):
        return self._listing(cls)["windows"]

    def screen(self):
        return tuple(self._listing("-")["screen"])

    def main_window(self):
        found = self.windows("TFlance_maintenance")
        return found[0] if found else None

    def label_texts(self):
        main = self.main_window()
        return {tuple(c["rect"]): c["text"] for c in main["children"]} if main else {}

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], check=True)
        return Shot(path, self.geometry()[:2] if self.window else (0, 0))

    def _end_for_coverage(self):
        """An instrumented program writes its counts when it ends by itself: asked to close (taskkill
        without /f sends WM_CLOSE) once the stand-in server is gone, so that no box asks first. One that
        does not end within a few seconds is killed all the same, its counts lost."""
        for pid in self.standin_pids():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        _run(_wine("taskkill", "/im", "Telemaintenance.exe"), env=_wine_env(), timeout=60)
        self.wait_exit(10)

    def wait_exit(self, timeout=10):
        try:
            self.exit_code = self.proc.wait(timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def close(self):
        if self.proc and self.proc.poll() is None and os.environ.get("TELEMAINT_COVERAGE") == "1":
            self._end_for_coverage()
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self._errors:
            self._errors.close()
        shutil.rmtree(self.dir, ignore_errors=True)
