#include "ui/tab_order.h"

#include <utility>

size_t NextTabStop(size_t count, std::optional<size_t> current, bool backwards) {
    if (!current)
        return backwards ? count - 1 : 0;
    if (backwards)
        return (*current + count - 1) % count;
    return (*current + 1) % count;
}

void TabOrder::Set(HWND window, std::vector<HWND> stops) {
    window_ = window;
    stops_ = std::move(stops);
    BOOL cuesAlways = FALSE;
    SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &cuesAlways, 0);
    SendMessageW(window_, WM_CHANGEUISTATE, MAKEWPARAM(cuesAlways ? UIS_CLEAR : UIS_SET, UISF_HIDEFOCUS), 0);
}

std::optional<size_t> TabOrder::Focused() const {
    const HWND focus = GetFocus();
    for (size_t i = 0; i < stops_.size(); ++i)
        if (stops_[i] == focus)
            return i;
    return std::nullopt;
}

bool TabOrder::PreTranslate(const MSG& msg) {
    if (msg.message != WM_KEYDOWN || msg.wParam != VK_TAB || stops_.empty() || !window_)
        return false;
    if (msg.hwnd != window_ && !IsChild(window_, msg.hwnd))
        return false;
    const bool backwards = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    reached_ = stops_[NextTabStop(stops_.size(), Focused(), backwards)];
    SetFocus(reached_);
    SendMessageW(window_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    return true;
}

bool TabOrder::OnActivate(WPARAM wp) {
    if (LOWORD(wp) == WA_INACTIVE || HIWORD(wp) != 0 || !reached_ || !IsWindow(reached_) ||
        !IsWindowEnabled(window_))
        return false;
    SetFocus(reached_);
    return true;
}
