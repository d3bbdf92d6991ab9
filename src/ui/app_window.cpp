#include "ui/app_window.h"

#include "core/errors.h"
#include "core/utf.h"
#include "resources/resource.h"
#include "win/window_class.h"

namespace {

constexpr UINT kForwardActivation = WM_APP + 1;

HWND MainOf(HWND app) {
    return reinterpret_cast<HWND>(GetWindowLongPtrW(app, GWLP_USERDATA));
}

LRESULT CALLBACK ApplicationProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_GETMINMAXINFO:
        // Zero size is the point: nothing of this window should show but its taskbar button.
        reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = POINT{0, 0};
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wp) != WA_INACTIVE)
            PostMessageW(hwnd, kForwardActivation, 0, 0); // not from inside the activation itself
        return 0;
    case kForwardActivation: {
        const HWND main = MainOf(hwnd);
        if (!main || !IsWindow(main))
            return 0;
        // The main window, or the modal box that has disabled it.
        const HWND target = GetLastActivePopup(main);
        if (target && IsWindowVisible(target) && IsWindowEnabled(target))
            SetActiveWindow(target);
        return 0;
    }
    case WM_CLOSE: {
        const HWND main = MainOf(hwnd);
        if (main && IsWindow(main))
            PostMessageW(main, WM_CLOSE, 0, 0);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

} // namespace

HWND CreateApplicationWindow(const std::string& titleUtf8) {
    static const WindowClass windowClass([] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = ApplicationProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APP));
        wc.lpszClassName = kApplicationWindowClass;
        return wc;
    }());
    const HWND app =
        CreateWindowExW(0, kApplicationWindowClass, Widen(titleUtf8).c_str(), WS_POPUP | WS_SYSMENU,
                        GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr,
                        nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!app)
        throw AppError("Impossible de créer la fenêtre de l'application");
    ShowWindow(app, SW_SHOWNOACTIVATE);
    return app;
}

void SetApplicationMainWindow(HWND app, HWND main) {
    SetWindowLongPtrW(app, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(main));
}
