#include "ui/message_box.h"

#include <algorithm>
#include <string>

#include "core/errors.h"
#include "core/utf.h"
#include "ui/modal_loop.h"
#include "ui/window.h"
#include "ui/window_layout.h"
#include "win/gdi_scope.h"
#include "win/unique_handle.h"
#include "win/win32_error.h"

namespace {

constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
constexpr int kTextId = 100;
constexpr int kIconId = 101;

class Box : public Window {
public:
    Box(std::wstring text, MsgKind kind, bool hasCancel)
        : text_(std::move(text)), kind_(kind), hasCancel_(hasCancel) {}
    ~Box() override { Destroy(); }
    void Create(HWND owner, const std::string& what) {
        what_ = what;
        CreateDialogHandle(owner, MessageBoxCaption(kind_),
                           WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, what);
    }
    const bool& Done() const { return done_; }
    MsgAnswer Answer() const { return answer_; }

private:
    void OnCreate() override { Layout(); }
    LRESULT OnCommand(WORD id, WORD) override;
    LRESULT OnClose() override { // the close box, the system menu and Alt+F4
        End(MsgAnswer::Cancel);
        return 0;
    }
    void End(MsgAnswer answer) {
        answer_ = answer;
        done_ = true;
    }
    SIZE MeasureText();
    void Layout();
    HWND Child(const wchar_t* cls, const wchar_t* text, DWORD style, int id, const RECT& place, HFONT font);

    std::wstring text_;
    MsgKind kind_;
    bool hasCancel_;
    MsgAnswer answer_ = MsgAnswer::Cancel; // also the answer when the box disappears with its owner
    bool done_ = false;
    UniqueFont font_;
    std::string what_; // what a failure to show it says
};

// A box without its text or its button would hide the very message it is there for: it is not shown,
// and the failure, which carries that message, goes to the caller's handler and from there to the
// default error report, the system's own box, which needs no window of ours.
HWND Box::Child(const wchar_t* cls, const wchar_t* text, DWORD style, int id, const RECT& place, HFONT font) {
    const HWND child = CreateChild(Handle(), cls, text, style, id, place, font);
    if (!child) {
        const DWORD code = GetLastError();
        throw Win32Error(what_, code);
    }
    return child;
}

LRESULT Box::OnCommand(WORD id, WORD) {
    if (id == IDOK) {
        End(MsgAnswer::Ok);
        return 0;
    }
    if (id == IDCANCEL) {
        // The dialog manager sends IDCANCEL for Esc whether or not the box has that button.
        End(hasCancel_ ? MsgAnswer::Cancel : MsgAnswer::Ok);
        return 0;
    }
    return Default();
}

SIZE Box::MeasureText() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        font_.reset(CreateFontIndirectW(&metrics.lfMessageFont));

    // CR LF breaks lines; only a line wider than half the screen wraps.
    RECT textRect{0, 0, GetSystemMetrics(SM_CXSCREEN) / 2, 0};
    const WindowDcScope dc(Handle());
    const SelectScope font(dc.Dc(), font_ ? font_.get() : GetStockObject(DEFAULT_GUI_FONT));
    DrawTextW(dc.Dc(), text_.c_str(), static_cast<int>(text_.size()), &textRect,
              DT_CALCRECT | DT_NOPREFIX | DT_WORDBREAK | DT_EXPANDTABS);
    return SIZE{textRect.right - textRect.left, textRect.bottom - textRect.top};
}

void Box::Layout() {
    const HWND dlg = Handle();
    const SIZE text = MeasureText();
    const int textW = text.cx, textH = text.cy;
    const int buttonCount = hasCancel_ ? 2 : 1;
    const int buttonsW = buttonCount * kButtonWidth + (buttonCount - 1) * kButtonGap;
    const int textX = kMargin + kIconSize + kMargin;
    const int clientW = std::max({textX + textW + kMargin, buttonsW + 2 * kMargin, 200});
    const int bodyH = std::max(kIconSize, textH);
    const int buttonY = kMargin + bodyH + kMargin + 2;
    const int clientH = buttonY + kButtonHeight + kMargin;

    const HWND icon =
        Child(L"STATIC", nullptr, SS_ICON, kIconId, Place(kMargin, kMargin, kIconSize, kIconSize), nullptr);
    const HICON iconHandle = LoadIconW(nullptr, kind_ == MsgKind::Error ? IDI_HAND : IDI_ASTERISK);
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(iconHandle), 0);
    Child(L"STATIC", text_.c_str(), SS_LEFT | SS_NOPREFIX, kTextId,
          Place(textX, kMargin + std::max(0, (kIconSize - textH) / 2), textW, textH), font_.get());

    int x = (clientW - buttonsW) / 2;
    const HWND ok = Child(L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK,
                          Place(x, buttonY, kButtonWidth, kButtonHeight), font_.get());
    if (hasCancel_) {
        x += kButtonWidth + kButtonGap;
        Child(L"BUTTON", L"Annuler", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL,
              Place(x, buttonY, kButtonWidth, kButtonHeight), font_.get());
    }
    SendMessageW(dlg, DM_SETDEFID, IDOK, 0);

    RECT frame{0, 0, clientW, clientH};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dlg, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(dlg, GWL_EXSTYLE)));
    CentreOnPrimaryScreen(dlg, frame.right - frame.left, frame.bottom - frame.top);
    SetFocus(ok);
}

} // namespace

const wchar_t* MessageBoxCaption(MsgKind kind) {
    return kind == MsgKind::Error ? L"Erreur" : L"Information";
}

MsgAnswer ShowMessageBox(HWND owner, MsgKind kind, std::string_view textUtf8, MsgButtons buttons) {
    Box box(Widen(textUtf8), kind, buttons == MsgButtons::OkCancel);
    box.Create(owner, "Impossible d'afficher le message : " + std::string(textUtf8));
    if (!RunModal(box.Handle(), owner, box.Done()))
        return MsgAnswer::Cancel;
    return box.Answer();
}
