#include "ui/message_box.h"

#include <algorithm>
#include <string>

#include "core/errors.h"
#include "core/utf.h"
#include "ui/modal_loop.h"
#include "ui/window_layout.h"
#include "win/gdi_scope.h"
#include "win/unique_handle.h"

namespace {

constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
constexpr int kTextId = 100;
constexpr int kIconId = 101;

struct BoxState {
    std::wstring text;
    MsgKind kind;
    bool hasCancel;
    MsgAnswer answer = MsgAnswer::Cancel; // also the answer when the box disappears with its owner
    bool done = false;
    UniqueFont font;
};

void Layout(HWND dlg, BoxState& s) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        s.font.reset(CreateFontIndirectW(&metrics.lfMessageFont));

    // Measure the text: CR LF breaks lines; only a line wider than half the screen wraps.
    RECT textRect{0, 0, GetSystemMetrics(SM_CXSCREEN) / 2, 0};
    {
        const WindowDcScope dc(dlg);
        const SelectScope font(dc.Dc(), s.font ? s.font.get() : GetStockObject(DEFAULT_GUI_FONT));
        DrawTextW(dc.Dc(), s.text.c_str(), static_cast<int>(s.text.size()), &textRect,
                  DT_CALCRECT | DT_NOPREFIX | DT_WORDBREAK | DT_EXPANDTABS);
    }
    const int textW = textRect.right - textRect.left, textH = textRect.bottom - textRect.top;

    const int buttonCount = s.hasCancel ? 2 : 1;
    const int buttonsW = buttonCount * kButtonWidth + (buttonCount - 1) * kButtonGap;
    const int textX = kMargin + kIconSize + kMargin;
    const int clientW = std::max({textX + textW + kMargin, buttonsW + 2 * kMargin, 200});
    const int bodyH = std::max(kIconSize, textH);
    const int buttonY = kMargin + bodyH + kMargin + 2;
    const int clientH = buttonY + kButtonHeight + kMargin;

    const HWND icon = CreateChild(dlg, L"STATIC", nullptr, SS_ICON, kIconId,
                                  Place(kMargin, kMargin, kIconSize, kIconSize), nullptr);
    const HICON iconHandle = LoadIconW(nullptr, s.kind == MsgKind::Error ? IDI_HAND : IDI_ASTERISK);
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(iconHandle), 0);
    CreateChild(dlg, L"STATIC", s.text.c_str(), SS_LEFT | SS_NOPREFIX, kTextId,
                Place(textX, kMargin + std::max(0, (kIconSize - textH) / 2), textW, textH), s.font.get());

    int x = (clientW - buttonsW) / 2;
    const HWND ok = CreateChild(dlg, L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK,
                                Place(x, buttonY, kButtonWidth, kButtonHeight), s.font.get());
    if (s.hasCancel) {
        x += kButtonWidth + kButtonGap;
        CreateChild(dlg, L"BUTTON", L"Annuler", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL,
                    Place(x, buttonY, kButtonWidth, kButtonHeight), s.font.get());
    }
    SendMessageW(dlg, DM_SETDEFID, IDOK, 0);

    RECT frame{0, 0, clientW, clientH};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dlg, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(dlg, GWL_EXSTYLE)));
    CentreOnPrimaryScreen(dlg, frame.right - frame.left, frame.bottom - frame.top);
    SetFocus(ok);
}

INT_PTR CALLBACK BoxProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    auto* s = reinterpret_cast<BoxState*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dlg, DWLP_USER, lp);
        Layout(dlg, *reinterpret_cast<BoxState*>(lp));
        return FALSE; // the focus is set already
    case WM_COMMAND:
        if (!s)
            break;
        if (LOWORD(wp) == IDOK) {
            s->answer = MsgAnswer::Ok;
            s->done = true;
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
            // The dialog manager sends IDCANCEL for Esc whether or not the box has that button.
            s->answer = s->hasCancel ? MsgAnswer::Cancel : MsgAnswer::Ok;
            s->done = true;
            return TRUE;
        }
        break;
    case WM_CLOSE: // the close box, the system menu and Alt+F4
        if (s) {
            s->answer = MsgAnswer::Cancel;
            s->done = true;
        }
        return TRUE;
    default:
        break;
    }
    return FALSE;
}

} // namespace

const wchar_t* MessageBoxCaption(MsgKind kind) {
    return kind == MsgKind::Error ? L"Erreur" : L"Information";
}

MsgAnswer ShowMessageBox(HWND owner, MsgKind kind, std::string_view textUtf8, MsgButtons buttons) {
    BoxState state{
        .text = Widen(textUtf8), .kind = kind, .hasCancel = buttons == MsgButtons::OkCancel, .font = {}};
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    const HWND dlg =
        CreateEmptyDialog(owner, MessageBoxCaption(kind), style, BoxProc, reinterpret_cast<LPARAM>(&state));
    if (!dlg)
        throw AppError("Impossible d'afficher le message : " + std::string(textUtf8));
    if (!RunModal(dlg, owner, state.done))
        state.answer = MsgAnswer::Cancel;
    if (IsWindow(dlg))
        DestroyWindow(dlg);
    return state.answer;
}
