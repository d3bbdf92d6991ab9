#include "ui/label_tooltip.h"

#include <commctrl.h>

#include "core/errors.h"
#include "ui/text_fit.h"
#include "win/system_libraries.h"

namespace {

// Long enough to read a path and the system's reason; a tooltip wraps its text at this width.
constexpr int kTipWidth = 400;
constexpr int kTipShowMs = 30000;

} // namespace

void LabelTooltip::Set(HWND label, const std::wstring& tip) {
    std::wstring text = FitToLength(tip, kMaxTipChars);
    if (text.empty() && !window_)
        return;

    const HWND parent = GetParent(label);
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = parent;
    tool.uId = reinterpret_cast<UINT_PTR>(label);
    tool.lpszText = text.data();
    if (window_) {
        // An empty text shows no tooltip.
        SendMessageW(window_.get(), TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
        return;
    }
    try {
        INITCOMMONCONTROLSEX classes{sizeof classes, ICC_TAB_CLASSES};
        Comctl32().InitCommonControlsEx(&classes);
    } catch (const AppError&) {
        return;
    }
    window_.reset(CreateWindowExW(
        WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, GetModuleHandleW(nullptr), nullptr));
    if (!window_)
        return;
    // The tool is the label's place in its parent, which takes the pointer's messages there: the label
    // itself lets them through (see its WM_NCHITTEST).
    tool.uFlags = TTF_SUBCLASS;
    GetWindowRect(label, &tool.rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&tool.rect), 2);
    SendMessageW(window_.get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(window_.get(), TTM_SETMAXTIPWIDTH, 0, kTipWidth);
    SendMessageW(window_.get(), TTM_SETDELAYTIME, TTDT_AUTOPOP, kTipShowMs);
}
