#include "app/fcode.h"

#include <cstdint>

#include "core/code_draw.h"
#include "core/errors.h"
#include "core/utf.h"
#include "ui/error_report.h"
#include "ui/modal_loop.h"
#include "win/system_libraries.h"
#include "win/window_text.h"

namespace {
// The dialog as the system creates it: no controls (they are created in pixels, not dialog units),
// no font of its own, caption and border only. Position and size are set on creation.
struct alignas(DWORD) DialogTemplate {
    DLGTEMPLATE header;
    WORD menu = 0;
    WORD windowClass = 0;
    wchar_t title[11] = L"Choix Code";
};
static_assert(sizeof(kCodeDialogCaption) == sizeof(DialogTemplate::title));

constexpr DWORD kDialogStyle =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

HFONT MakeFont(const wchar_t* face, int height, bool bold) {
    return CreateFontW(-height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       face);
}

// The code is all that ties the support staff to this computer at the support server: it comes from
// the system's cryptographic source, not from a clock-seeded generator that could be guessed.
uint32_t CryptoRandom32() {
    uint32_t value = 0;
    const NTSTATUS status = BCrypt().BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&value), sizeof value,
                                                     BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0)
        throw AppError("Impossible de tirer un code au hasard");
    return value;
}
} // namespace

Tf_code::Tf_code(HWND owner) : owner_(owner) {
    DialogTemplate tmpl{};
    tmpl.header.style = kDialogStyle;
    hwnd_ = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), &tmpl.header, owner, DialogProc,
                                       reinterpret_cast<LPARAM>(this));
    if (!hwnd_)
        throw AppError("Impossible de créer la fenêtre « Choix Code »");
    FormCreate();
}

Tf_code::~Tf_code() {
    if (hwnd_)
        DestroyWindow(hwnd_);
}

void Tf_code::FormCreate() {
    FValidated = false;
    DrawCode();
}

void Tf_code::DrawCode() {
    SetWindowTextW(ed_code, std::to_wstring(DrawCodeFrom(CryptoRandom32)).c_str());
    InvalidateRect(ed_code, nullptr, TRUE);
}

void Tf_code::bt_1Click() {
    DrawCode();
}

void Tf_code::btValiderClick() {
    FValidated = true;
    Close();
}

void Tf_code::Close() {
    EndModal();
    if (hwnd_)
        ShowWindow(hwnd_, SW_HIDE);
}

std::string Tf_code::CodeText() const {
    if (!ed_code)
        return {};
    return Narrow(WindowText(ed_code));
}

void Tf_code::ShowModal() {
    if (!hwnd_)
        return;
    modalEnded_ = false;
    RunModal(hwnd_, owner_, modalEnded_, btValider);
    modalEnded_ = true;
}

void Tf_code::CreateControls() {
    dialogFont_.reset(MakeFont(L"MS Sans Serif", 11, false));
    buttonFont_.reset(MakeFont(L"MS Sans Serif", 19, true));
    codeFont_.reset(MakeFont(L"Arial", 48, true));
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(dialogFont_.get()), FALSE);

    // Outer size and place as designed; the client area follows from the border.
    SetWindowPos(hwnd_, nullptr, 477, 235, 244, 236, SWP_NOZORDER | SWP_NOACTIVATE);

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const auto make = [&](const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h,
                          int id, HGDIOBJ font) {
        HWND child = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, hwnd_,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        if (!child)
            throw AppError("Impossible de créer la fenêtre « Choix Code »");
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return child;
    };
    // Creation order is the tab order: "Valider" first, so that Enter confirms the code shown.
    btValider = make(L"BUTTON", L"Valider", BS_DEFPUSHBUTTON | WS_TABSTOP, 16, 136, 209, 57, kValiderButtonId,
                     buttonFont_.get());
    Code = make(L"BUTTON", L"Code", BS_PUSHBUTTON | WS_TABSTOP, 16, 64, 209, 65, kCodeButtonId,
                buttonFont_.get());
    ed_code = make(L"STATIC", L"", SS_OWNERDRAW, 13, 2, 212, 56, kCodeLabelId, codeFont_.get());
    SendMessageW(hwnd_, DM_SETDEFID, kValiderButtonId, 0);
}

void Tf_code::PaintCode(const DRAWITEMSTRUCT& item) {
    const HDC dc = item.hDC;
    RECT r = item.rcItem;
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    FrameRect(dc, &r, GetSysColorBrush(COLOR_MENUHILIGHT));
    const std::wstring text = WindowText(item.hwndItem);
    const HGDIOBJ oldFont = SelectObject(dc, codeFont_.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    DrawTextW(dc, text.c_str(), -1, &r, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
}

INT_PTR CALLBACK Tf_code::DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, DWLP_USER, lp);
        reinterpret_cast<Tf_code*>(lp)->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<Tf_code*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!self)
        return FALSE;
    INT_PTR result = FALSE;
    Guarded([&] { result = self->HandleMessage(msg, wp, lp); });
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, DWLP_USER, 0);
        self->hwnd_ = nullptr;
        self->ed_code = self->Code = self->btValider = nullptr;
        self->modalEnded_ = true;
    }
    return result;
}

INT_PTR Tf_code::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        CreateControls();
        return FALSE; // the focus is set when the dialog is shown
    case WM_COMMAND:
        if (HIWORD(wp) == BN_CLICKED && LOWORD(wp) == kValiderButtonId)
            btValiderClick();
        else if (HIWORD(wp) == BN_CLICKED && LOWORD(wp) == kCodeButtonId)
            bt_1Click();
        // IDCANCEL, from Esc, does nothing.
        return TRUE;
    case WM_CLOSE: // close box, system menu, Alt+F4: no code confirmed
        Close();
        return TRUE;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        if (item->CtlID != static_cast<UINT>(kCodeLabelId))
            return FALSE;
        PaintCode(*item);
        return TRUE;
    }
    default:
        return FALSE;
    }
}
