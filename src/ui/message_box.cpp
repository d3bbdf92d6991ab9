#include "ui/message_box.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/utf.h"
#include "ui/modal_loop.h"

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
    HFONT font = nullptr;
};

// An empty dialog with its caption: the controls are laid out in pixels once the text is measured.
std::vector<WORD> DialogTemplate(const wchar_t* caption, DWORD style) {
    // One list, not pushes and an insert: GCC 12 at -O3 sees a false overflow (-Wstringop-overflow)
    // in an insert that follows pushes.
    std::vector<WORD> t = {
        LOWORD(style),
        HIWORD(style),
        0, // extended style
        0,
        0, // no items
        0, // x
        0, // y
        0, // cx
        0, // cy
        0, // no menu
        0, // standard dialog class
    };
    for (const wchar_t* c = caption; *c; ++c)
        t.push_back(static_cast<WORD>(*c));
    t.push_back(0);
    return t;
}

HWND AddChild(HWND dlg, const wchar_t* cls, const wchar_t* text, DWORD style, int id, int x, int y, int w,
              int h, HFONT font) {
    const HWND child = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, dlg,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                       GetModuleHandleW(nullptr), nullptr);
    if (child && font)
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

void Layout(HWND dlg, BoxState& s) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        s.font = CreateFontIndirectW(&metrics.lfMessageFont);

    // Measure the text: CR LF breaks lines; only a line wider than half the screen wraps.
    RECT textRect{0, 0, GetSystemMetrics(SM_CXSCREEN) / 2, 0};
    const HDC dc = GetDC(dlg);
    const HGDIOBJ old = SelectObject(dc, s.font ? s.font : GetStockObject(DEFAULT_GUI_FONT));
    DrawTextW(dc, s.text.c_str(), static_cast<int>(s.text.size()), &textRect,
              DT_CALCRECT | DT_NOPREFIX | DT_WORDBREAK | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(dlg, dc);
    const int textW = textRect.right - textRect.left, textH = textRect.bottom - textRect.top;

    const int buttonCount = s.hasCancel ? 2 : 1;
    const int buttonsW = buttonCount * kButtonWidth + (buttonCount - 1) * kButtonGap;
    const int textX = kMargin + kIconSize + kMargin;
    const int clientW = std::max({textX + textW + kMargin, buttonsW + 2 * kMargin, 200});
    const int bodyH = std::max(kIconSize, textH);
    const int buttonY = kMargin + bodyH + kMargin + 2;
    const int clientH = buttonY + kButtonHeight + kMargin;

    const HWND icon =
        AddChild(dlg, L"STATIC", nullptr, SS_ICON, kIconId, kMargin, kMargin, kIconSize, kIconSize, nullptr);
    const HICON iconHandle = LoadIconW(nullptr, s.kind == MsgKind::Error ? IDI_HAND : IDI_ASTERISK);
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(iconHandle), 0);
    AddChild(dlg, L"STATIC", s.text.c_str(), SS_LEFT | SS_NOPREFIX, kTextId, textX,
             kMargin + std::max(0, (kIconSize - textH) / 2), textW, textH, s.font);

    int x = (clientW - buttonsW) / 2;
    const HWND ok = AddChild(dlg, L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK, x,
                             buttonY, kButtonWidth, kButtonHeight, s.font);
    if (s.hasCancel) {
        x += kButtonWidth + kButtonGap;
        AddChild(dlg, L"BUTTON", L"Annuler", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, x, buttonY, kButtonWidth,
                 kButtonHeight, s.font);
    }
    SendMessageW(dlg, DM_SETDEFID, IDOK, 0);

    // Centred on the primary screen as a whole, not on its work area.
    RECT frame{0, 0, clientW, clientH};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dlg, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(dlg, GWL_EXSTYLE)));
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    SetWindowPos(dlg, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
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
    BoxState state{Widen(textUtf8), kind, buttons == MsgButtons::OkCancel};
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    const std::vector<WORD> tmpl = DialogTemplate(MessageBoxCaption(kind), style);

    const HWND dlg = CreateDialogIndirectParamW(GetModuleHandleW(nullptr),
                                                reinterpret_cast<const DLGTEMPLATE*>(tmpl.data()), owner,
                                                BoxProc, reinterpret_cast<LPARAM>(&state));
    if (!dlg)
        throw AppError("Impossible d'afficher le message : " + std::string(textUtf8));
    if (!RunModal(dlg, owner, state.done))
        state.answer = MsgAnswer::Cancel;
    if (IsWindow(dlg))
        DestroyWindow(dlg);
    if (state.font)
        DeleteObject(state.font);
    return state.answer;
}
