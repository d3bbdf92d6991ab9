"""Starts a program over and over as the end-to-end tests do: start it, wait for its window, kill it,
start the next copy at once. Counts the starts that end before a window shows, with their exit status,
how long they lived and what Wine wrote (its error channel is on here, unlike in the tests).

    python3 bench/startup/start_loop.py EXE COUNT [GAP...]

GAP: seconds between the kill of one copy and the start of the next, taken in turn (default 0).

Under Wine 32 it runs the program through TELEMAINT_WINE, inside the root that scripts/win32_root.sh
has entered (scripts/win32_start_loop.sh does both); TELEMAINT_BUILD_DIR is a folder the root sees."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
import e2e_lib  # noqa: E402

os.environ.setdefault("WINEDEBUG", "fixme-all")


def main():
    exe, count = sys.argv[1], int(sys.argv[2])
    gaps = [float(g) for g in sys.argv[3:]] or [0.0]
    ended = []
    started = 0
    for i in range(count):
        gap = gaps[i % len(gaps)]
        app = e2e_lib.App(exe=exe)
        time.sleep(gap)
        t0 = time.monotonic()
        app.proc = app.spawn()
        try:
            window = e2e_lib.wait_for(app._find_window, 60, 0.2)
            if window:
                started += 1
            else:
                print("start %d: no window within 60 s" % i, flush=True)
        except e2e_lib._EndedAtStart as e:
            ended.append((i, app.proc.returncode, time.monotonic() - t0, gap))
            print("start %d (%.1f s after the last): %s after %.2f s" % (i, gap, e, time.monotonic() - t0),
                  flush=True)
        app.close()
    print("start loop %s: %d starts, %d showed their window, %d ended before it: %s"
          % (os.path.basename(exe), count, started, len(ended),
             ", ".join("#%d exit %s after %.2f s, gap %.1f s" % e for e in ended) or "none"), flush=True)


if __name__ == "__main__":
    main()
