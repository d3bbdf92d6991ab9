// The window procedure of a window owned by a C++ object: the object passed as the creation parameter is
// kept in GWLP_USERDATA at WM_NCCREATE, and every message goes on to its HandleMessage. Once the window is
// gone (after WM_NCDESTROY) the object no longer answers for it: the object may outlive its window.
#pragma once
#include <windows.h>

#include "ui/error_report.h"

template <typename T> LRESULT CALLBACK ForwardingWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* created = static_cast<T*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        created->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* self = reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(hwnd, msg, wp, lp);
    const LRESULT result = self->HandleMessage(msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
    }
    return result;
}

// The same for a dialog: the object passed to CreateDialog...Param is kept in DWLP_USER at WM_INITDIALOG,
// and its HandleMessage gives the dialog procedure's result. An exception it throws is reported and the
// message counts as not handled.
template <typename T> INT_PTR CALLBACK ForwardingDialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, DWLP_USER, lp);
        reinterpret_cast<T*>(lp)->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!self)
        return FALSE;
    INT_PTR result = FALSE;
    Guarded([&] { result = self->HandleMessage(msg, wp, lp); });
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, DWLP_USER, 0);
        self->hwnd_ = nullptr;
    }
    return result;
}
