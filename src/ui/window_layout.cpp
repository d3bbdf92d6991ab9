#include "ui/window_layout.h"

#include <vector>

RECT CentredOnPrimaryScreen(int width, int height) {
    return Place((GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2,
                 width, height);
}

void CentreOnPrimaryScreen(HWND window, int width, int height) {
    const RECT place = CentredOnPrimaryScreen(width, height);
    SetWindowPos(window, nullptr, place.left, place.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND CreateChild(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int id, const RECT& place,
                 HFONT font) {
    // A hook that refuses the control sets no error code: no stale one must then stand for the reason.
    SetLastError(0);
    const HWND child = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, place.left, place.top,
                                       place.right - place.left, place.bottom - place.top, parent,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                       GetModuleHandleW(nullptr), nullptr);
    if (child && font)
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

HWND CreateEmptyDialog(HWND owner, const wchar_t* caption, DWORD style, DLGPROC proc, LPARAM param) {
    // DLGTEMPLATE, then the menu, class and caption arrays; WORD-aligned, and the vector's storage is
    // aligned for DWORD as the header needs.
    // One list, not pushes and an insert: GCC 12 at -O3 sees a false overflow (-Wstringop-overflow) in
    // an insert that follows pushes.
    std::vector<WORD> t = {
        LOWORD(style),
        HIWORD(style),
        0, // extended style
        0,
        0, // no items
        0, // x
        0, // y
        0, // cx
        0, // cy
        0, // no menu
        0, // standard dialog class
    };
    for (const wchar_t* c = caption; *c; ++c)
        t.push_back(static_cast<WORD>(*c));
    t.push_back(0);
    return CreateDialogIndirectParamW(GetModuleHandleW(nullptr),
                                      reinterpret_cast<const DLGTEMPLATE*>(t.data()), owner, proc, param);
}
