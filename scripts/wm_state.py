#!/usr/bin/python3
"""Keeps the ICCCM WM_STATE property of the virtual display's top-level windows, as a window manager
would, and does nothing else: no frames, no placement, no focus.

Wine, before it hides a window it manages, waits until a window manager has marked the window as shown
(WM_STATE Normal), and before it shows it again, until it is marked withdrawn; with no window manager
each wait runs to its 2-second bound, at every hide or destroy of a shown window. A real window manager
would end the waits too, but would also move windows and decide the focus, which the tests drive
themselves. This answers the waits only.

    scripts/wm_state.py        runs until the display goes (DISPLAY from the environment)

Runs with the system's Python, which has Debian's python3-xlib."""
import sys

from Xlib import X, display

NORMAL, WITHDRAWN = 1, 0


def main():
    d = display.Display()
    wm_state = d.intern_atom("WM_STATE")
    # A window may be gone by the time its state is written: that error is of no consequence.
    d.set_error_handler(lambda *_: None)
    root = d.screen().root
    root.change_attributes(event_mask=X.SubstructureNotifyMask)

    def mark(window, state):
        window.change_property(wm_state, wm_state, 32, [state, X.NONE])

    for window in root.query_tree().children:
        attributes = window.get_attributes()
        if not attributes.override_redirect and attributes.map_state == X.IsViewable:
            mark(window, NORMAL)
    d.flush()
    while True:
        event = d.next_event()
        # Windows that pass the window manager by (menus, tooltips) are not its to mark.
        if event.type == X.MapNotify and not event.override:
            mark(event.window, NORMAL)
        elif event.type == X.UnmapNotify and not event.from_configure:
            mark(event.window, WITHDRAWN)
        d.flush()


if __name__ == "__main__":
    try:
        main()
    except Exception as e:  # the display went away: the run is over
        print("wm_state: %s" % e, file=sys.stderr)
    sys.exit(0)
