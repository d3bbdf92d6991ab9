#include "ui/app_window.h"

#include "core/utf.h"
#include "resources/resource.h"
#include "ui/window_layout.h"
#include "win/window_class.h"

namespace {
constexpr UINT kForwardActivation = WM_APP + 1;
} // namespace

ApplicationWindow::ApplicationWindow(const std::string& titleUtf8) {
    static const WindowClass windowClass(kApplicationWindowClass, &WindowProcedure, {.iconId = IDI_APP});
    CreateHandle(windowClass, Widen(titleUtf8).c_str(), WS_POPUP | WS_SYSMENU, CentredOnPrimaryScreen(0, 0),
                 nullptr, "Impossible de créer la fenêtre de l'application");
    ShowWindow(Handle(), SW_SHOWNOACTIVATE);
}

ApplicationWindow::~ApplicationWindow() {
    Destroy();
}

LRESULT ApplicationWindow::OnClose() {
    if (main_ && IsWindow(main_))
        PostMessageW(main_, WM_CLOSE, 0, 0);
    return 0;
}

LRESULT ApplicationWindow::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_GETMINMAXINFO:
        // Zero size is the point: nothing of this window should show but its taskbar button.
        reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = POINT{0, 0};
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wp) != WA_INACTIVE)
            PostMessageW(Handle(), kForwardActivation, 0, 0); // not from inside the activation itself
        return 0;
    case kForwardActivation:
        ForwardActivation();
        return 0;
    default:
        return Default();
    }
}

void ApplicationWindow::ForwardActivation() const {
    if (!main_ || !IsWindow(main_))
        return;
    // The main window, or the modal box that has disabled it.
    const HWND target = GetLastActivePopup(main_);
    if (target && IsWindowVisible(target) && IsWindowEnabled(target))
        SetActiveWindow(target);
}
