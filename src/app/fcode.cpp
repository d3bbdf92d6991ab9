#include "app/fcode.h"

#include <bcrypt.h>

#include <cstdint>
#include <cstdio>

#include "core/code_draw.h"
#include "core/errors.h"
#include "core/utf.h"
#include "ui/error_report.h"
#include "ui/modal_loop.h"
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
constexpr int kLeft = 477, kTop = 235; // on the screen, frame included
constexpr int kClientWidth = 236, kClientHeight = 202;

HFONT MakeFont(const wchar_t* face, int height, bool bold) {
    return CreateFontW(-height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       face);
}

// The code is all that ties the support staff to this computer at the support server: it comes from
// the system's cryptographic source, not from a clock-seeded generator that could be guessed.
long SystemRandomBytes(void* buffer, unsigned long size) {
    return BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer), size, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
}

std::string Hex32(uint32_t value) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}
} // namespace

Tf_code::Tf_code(HWND owner, RandomBytes random)
    : owner_(owner), random_(random ? std::move(random) : RandomBytes(SystemRandomBytes)) {
    DialogTemplate tmpl{};
    tmpl.header.style = kDialogStyle;
    hwnd_ = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), &tmpl.header, owner, DialogProc,
                                       reinterpret_cast<LPARAM>(this));
    if (!hwnd_)
        throw AppError("Impossible de créer la fenêtre « Choix Code »");
    try {
        FormCreate();
    } catch (...) {
        // No destructor runs for an object whose constructor throws: the window, which points back at
        // it, must go now.
        DestroyWindow(hwnd_);
        throw;
    }
}

uint32_t Tf_code::Random32() const {
    uint32_t value = 0;
    const long status = random_(&value, sizeof value);
    if (status < 0)
        throw AppError("Impossible de tirer un code au hasard (erreur " +
                       Hex32(static_cast<uint32_t>(status)) + ")");
    return value;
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
    SetWindowTextW(ed_code, std::to_wstring(DrawCodeFrom([this] { return Random32(); })).c_str());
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

    // The controls are laid out in a client area of 236 by 202; the outer size follows from the frame
    // that this system draws (the thick frames of recent Windows take more than the designed 244 by 236).
    RECT outer{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)));
    SetWindowPos(hwnd_, nullptr, kLeft, kTop, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);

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
