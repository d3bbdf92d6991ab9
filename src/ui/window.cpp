#include "ui/window.h"

#include <optional>
#include <utility>

#include "ui/error_report.h"
#include "ui/window_layout.h"
#include "win/win32_error.h"

namespace {

// Where a window keeps its object: a property, which neither a dialog's own slots nor a subclass's
// procedure can hide.
constexpr wchar_t kObjectProperty[] = L"TelemaintWindowObject";

// The messages whose result a dialog procedure returns itself; for every other one it returns TRUE for
// "handled" and leaves the result in DWLP_MSGRESULT.
bool DialogReturnsResult(UINT msg) {
    switch (msg) {
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_INITDIALOG:
    case WM_QUERYDRAGICON:
    case WM_VKEYTOITEM:
        return true;
    default:
        return false;
    }
}

// The next window up: a child's parent, a top-level window's owner.
HWND Above(HWND hwnd) {
    if (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD)
        return GetAncestor(hwnd, GA_PARENT);
    return GetWindow(hwnd, GW_OWNER);
}

} // namespace

Window::~Window() {
    if (!hwnd_)
        return;
    const HWND hwnd = hwnd_;
    Detach();
    DestroyWindow(hwnd);
}

void Window::Destroy() {
    // WM_NCDESTROY detaches the object (see Guard).
    if (hwnd_)
        DestroyWindow(hwnd_);
}

Window* Window::FromHandle(HWND hwnd) {
    if (!hwnd)
        return nullptr;
    return static_cast<Window*>(GetPropW(hwnd, kObjectProperty));
}

bool Window::PreTranslate(const MSG& msg) noexcept {
    for (HWND hwnd = msg.hwnd; hwnd; hwnd = Above(hwnd)) {
        Window* self = FromHandle(hwnd);
        if (!self)
            continue;
        try {
            if (self->PreTranslateMessage(msg))
                return true;
        } catch (...) {
            // The loop goes on, and the message on to its window.
            ReportCurrentException();
            return false;
        }
    }
    return false;
}

LRESULT CALLBACK Window::WindowProcedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        if (auto* created = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams))
            if (!created->Attach(hwnd))
                return FALSE; // refused: CreateHandle throws
    }
    // The slot rather than the property: it costs no trip to the system on every message.
    auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(hwnd, msg, wp, lp);
    bool handled = true;
    return Guard(self, msg, wp, lp, handled);
}

INT_PTR CALLBACK Window::DialogProcedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG && !reinterpret_cast<Window*>(lp)->Attach(hwnd))
        return FALSE; // CreateDialogHandle destroys it and throws
    auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!self)
        return FALSE;
    bool handled = true;
    const LRESULT result = Guard(self, msg, wp, lp, handled);
    if (!handled)
        return FALSE;
    if (DialogReturnsResult(msg))
        return result;
    // Set last: a message sent from inside the handler to this dialog may have set it meanwhile.
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
}

LRESULT Window::Guard(Window* self, UINT msg, WPARAM wp, LPARAM lp, bool& handled) {
    // Messages nest: a handler may send one to its own window.
    const Message outer = std::exchange(self->current_, Message{msg, wp, lp});
    LRESULT result = 0;
    try {
        result = self->Dispatch(msg, wp, lp);
    } catch (...) {
        self->current_.handled = true;
        if (msg == WM_CREATE || msg == WM_INITDIALOG) {
            // Refused: the creating call throws it, so it is not reported here as well.
            self->creationError_ = std::current_exception();
            result = self->dialog_ ? FALSE : -1;
        } else {
            result = 0;
            ReportCurrentException();
        }
    }
    handled = self->current_.handled;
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
        return Default(); // a dialog's manager has its own to undo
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

LRESULT Window::Default() {
    current_.handled = false;
    if (dialog_ || !hwnd_)
        return 0;
    return DefWindowProcW(hwnd_, current_.msg, current_.wp, current_.lp);
}

bool Window::Attach(HWND hwnd) noexcept {
    // Without it FromHandle would not find the object, which would then miss its share of the loop's
    // messages: the window is refused rather than half made.
    if (!SetPropW(hwnd, kObjectProperty, this)) {
        attachError_ = GetLastError();
        return false;
    }
    hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, dialog_ ? DWLP_USER : GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return true;
}

void Window::Detach() {
    // Once the window is gone the object no longer answers for it: the object may outlive its window.
    SetWindowLongPtrW(hwnd_, dialog_ ? DWLP_USER : GWLP_USERDATA, 0);
    RemovePropW(hwnd_, kObjectProperty);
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
    if (attachError_)
        throw Win32Error(what, *std::exchange(attachError_, std::nullopt));
    if (!hwnd)
        ThrowLastError(what);
}

void Window::CreateDialogHandle(HWND owner, const wchar_t* caption, DWORD style, const std::string& what) {
    dialog_ = true;
    SetLastError(0);
    const HWND hwnd = CreateEmptyDialog(owner, caption, style, &DialogProcedure,
                                        reinterpret_cast<LPARAM>(static_cast<Window*>(this)));
    if (creationError_ || attachError_) {
        // Unlike a window, a dialog cannot refuse WM_INITDIALOG: it goes now.
        if (hwnd)
            DestroyWindow(hwnd);
        if (creationError_)
            std::rethrow_exception(std::exchange(creationError_, nullptr));
        throw Win32Error(what, *std::exchange(attachError_, std::nullopt));
    }
    if (!hwnd)
        ThrowLastError(what);
}
