#include "ui/window.h"

#include <utility>

#include "ui/error_report.h"
#include "ui/window_layout.h"
#include "win/win32_error.h"

Window::~Window() {
    if (!hwnd_)
        return;
    const HWND hwnd = hwnd_;
    Detach();
    DestroyWindow(hwnd);
}

Window* Window::FromHandle(HWND hwnd) {
    const auto procedure = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
    if (procedure == &WindowProcedure)
        return reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return nullptr;
}

LRESULT CALLBACK Window::WindowProcedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        if (auto* created = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams))
            created->Attach(hwnd, GWLP_USERDATA);
    }
    auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(hwnd, msg, wp, lp);
    return Guard(self, msg, wp, lp);
}

INT_PTR CALLBACK Window::DialogProcedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG)
        reinterpret_cast<Window*>(lp)->Attach(hwnd, DWLP_USER);
    auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!self)
        return FALSE;
    return Guard(self, msg, wp, lp);
}

LRESULT Window::Guard(Window* self, UINT msg, WPARAM wp, LPARAM lp) {
    // Messages nest: a handler may send one to its own window.
    const Message outer = std::exchange(self->current_, Message{msg, wp, lp});
    LRESULT result = 0;
    try {
        result = self->Dispatch(msg, wp, lp);
    } catch (...) {
        if (msg == WM_CREATE || msg == WM_INITDIALOG) {
            // Refused: the creating call throws it, so it is not reported here as well.
            self->creationError_ = std::current_exception();
            result = self->dialog_ ? FALSE : -1;
        } else {
            ReportCurrentException();
        }
    }
    self->current_ = outer;
    if (msg == WM_NCDESTROY)
        self->Detach();
    return result;
}

LRESULT Window::Dispatch(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE:
    case WM_INITDIALOG:
        OnCreate();
        return 0; // a dialog sets its focus itself
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_NCDESTROY:
        OnNcDestroy();
        return Default();
    case WM_PAINT:
        return OnPaint();
    case WM_ERASEBKGND:
        return OnEraseBackground(reinterpret_cast<HDC>(wp));
    case WM_TIMER:
        return OnTimer(wp);
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        return OnKeyDown(static_cast<WORD>(wp));
    case WM_COMMAND:
        return OnCommand(LOWORD(wp), HIWORD(wp));
    case WM_CLOSE:
        return OnClose();
    case WM_NCHITTEST:
        return OnHitTest();
    case WM_SETCURSOR:
        return OnSetCursor();
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(OnGetFont());
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        return DispatchMouse(msg, wp, lp);
    default:
        return OnMessage(msg, wp, lp);
    }
}

LRESULT Window::DispatchMouse(UINT msg, WPARAM wp, LPARAM lp) {
    const POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
    switch (msg) {
    case WM_MOUSEMOVE:
        return OnMouseMove(pt, wp);
    case WM_MOUSELEAVE:
        return OnMouseLeave();
    case WM_LBUTTONDOWN:
        return OnLeftButtonDown(pt);
    case WM_LBUTTONUP:
        return OnLeftButtonUp(pt);
    default:
        return OnCaptureChanged();
    }
}

LRESULT Window::Default() const {
    if (dialog_ || !hwnd_)
        return 0;
    return DefWindowProcW(hwnd_, current_.msg, current_.wp, current_.lp);
}

void Window::Attach(HWND hwnd, int slot) {
    hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, slot, reinterpret_cast<LONG_PTR>(this));
}

void Window::Detach() {
    // Once the window is gone the object no longer answers for it: the object may outlive its window.
    SetWindowLongPtrW(hwnd_, dialog_ ? DWLP_USER : GWLP_USERDATA, 0);
    hwnd_ = nullptr;
}

void Window::CreateHandle(const WindowClass& windowClass, const wchar_t* text, DWORD style, const RECT& place,
                          HWND parent, const std::string& what, DWORD exStyle) {
    // A hook that refuses the window sets no error code: no stale one must then stand for the reason.
    SetLastError(0);
    const HWND hwnd = CreateWindowExW(exStyle, windowClass.Name(), text, style, place.left, place.top,
                                      place.right - place.left, place.bottom - place.top, parent, nullptr,
                                      GetModuleHandleW(nullptr), static_cast<Window*>(this));
    if (creationError_)
        std::rethrow_exception(std::exchange(creationError_, nullptr));
    if (!hwnd)
        ThrowLastError(what);
}

void Window::CreateDialogHandle(HWND owner, const wchar_t* caption, DWORD style, const std::string& what) {
    dialog_ = true;
    SetLastError(0);
    const HWND hwnd = CreateEmptyDialog(owner, caption, style, &DialogProcedure,
                                        reinterpret_cast<LPARAM>(static_cast<Window*>(this)));
    if (creationError_) {
        // Unlike a window, a dialog cannot refuse WM_INITDIALOG: it goes now.
        if (hwnd)
            DestroyWindow(hwnd);
        std::rethrow_exception(std::exchange(creationError_, nullptr));
    }
    if (!hwnd)
        ThrowLastError(what);
}
