// Placing windows and creating the controls inside them, the same way for every window of the program.
#pragma once
#include <windows.h>

// A window's place from its left, top, width and height, as layouts give it.
constexpr RECT Place(int left, int top, int width, int height) {
    return RECT{left, top, left + width, top + height};
}

// The place of a window of outer size `width` by `height` centred on the primary screen as a whole, not on
// its work area (a window of size 0 stands at the screen's middle).
RECT CentredOnPrimaryScreen(int width, int height);

// Gives `window` the outer size `width` by `height` and centres it on the primary screen as
// CentredOnPrimaryScreen places it. Neither activates it nor changes its place in the Z order.
void CentreOnPrimaryScreen(HWND window, int width, int height);

// Creates a visible child control of class `cls` at `place` (left, top, right, bottom in the parent's
// client coordinates) with the identifier `id`, and gives it `font` when there is one. Null on failure, with
// the system's reason as the thread's last error (none when a hook refused the control).
HWND CreateChild(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int id, const RECT& place,
                 HFONT font);

// Creates a hidden modeless dialog from an in-memory template that has only a caption and a style: no
// controls (they are created in pixels, not dialog units), no font of its own, no place or size (set
// afterwards). `param` reaches WM_INITDIALOG. Null on failure.
HWND CreateEmptyDialog(HWND owner, const wchar_t* caption, DWORD style, DLGPROC proc, LPARAM param);
