#include "ui/hot_tracking.h"

namespace {

// The program is the active application when the foreground window is one of its own.
bool ProgramIsActive() {
    DWORD pid = 0;
    const HWND foreground = GetForegroundWindow();
    if (!foreground)
        return false;
    GetWindowThreadProcessId(foreground, &pid);
    return pid == GetCurrentProcessId();
}

} // namespace

PointerState LookAtPointer() {
    PointerState pointer{};
    GetCursorPos(&pointer.screen);
    const int button = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    pointer.leftButtonDown = (GetAsyncKeyState(button) & 0x8000) != 0;
    return pointer;
}

bool HotTracking::Set(bool hot) {
    if (hot == hot_)
        return false;
    hot_ = hot;
    return true;
}

bool HotTracking::ShouldBeHot(HWND label, POINT client, bool leftButtonDown) const {
    if (!enabled_ || !label || leftButtonDown)
        return false;
    RECT area;
    GetClientRect(label, &area);
    return PtInRect(&area, client) && ProgramIsActive();
}

void HotTracking::TrackLeave(HWND label) {
    if (!tracking_) {
        TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, label, 0};
        tracking_ = TrackMouseEvent(&tme) != 0;
    }
}

bool HotTracking::OnMouseMove(HWND label, POINT client, bool leftButtonDown) {
    if (enabled_)
        TrackLeave(label);
    return Set(ShouldBeHot(label, client, leftButtonDown));
}

bool HotTracking::OnMouseLeave() {
    tracking_ = false;
    return Set(false);
}

bool HotTracking::Update(HWND label, const PointerState& pointer) {
    if (!enabled_ || !label)
        return false;
    POINT client = pointer.screen;
    ScreenToClient(label, &client);
    const bool changed = Set(ShouldBeHot(label, client, pointer.leftButtonDown));
    if (hot_)
        TrackLeave(label);
    return changed;
}
