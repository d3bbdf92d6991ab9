#include "app/fcode.h"

#include <cstdint>

#include "core/code_draw.h"
#include "core/errors.h"
#include "core/utf.h"
#include "ui/modal_loop.h"
#include "ui/window_layout.h"
#include "ui/window.h"
#include "win/font.h"
#include "win/gdi_scope.h"
#include "win/system_libraries.h"
#include "win/win32_error.h"
#include "win/window_text.h"

namespace {
constexpr DWORD kDialogStyle =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr int kLeft = 477, kTop = 235; // on the screen, frame included
constexpr int kClientWidth = 236, kClientHeight = 202;
constexpr char kCreationFailed[] = "Impossible de créer la fenêtre « Choix Code »";

// The code is all that ties the support staff to this computer at the support server: it comes from
// the system's cryptographic source, not from a clock-seeded generator that could be guessed.
long SystemRandomBytes(void* buffer, unsigned long size) {
    return BCrypt().BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer), size,
                                    BCRYPT_USE_SYSTEM_PREFERRED_RNG);
}
} // namespace

Tf_code::Tf_code(HWND owner, RandomBytes random)
    : owner_(owner), random_(random ? std::move(random) : RandomBytes(SystemRandomBytes)) {
    // Position and size are set on creation; a creation that fails leaves no window.
    CreateDialogHandle(owner, kCodeDialogCaption, kDialogStyle, kCreationFailed);
}

uint32_t Tf_code::Random32() const {
    uint32_t value = 0;
    const long status = random_(&value, sizeof value);
    if (status < 0)
        throw NtStatusError("Impossible de tirer un code au hasard.", status);
    return value;
}

Tf_code::~Tf_code() {
    Destroy();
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
    Hide();
}

void Tf_code::Hide() {
    EndModal();
    if (Handle())
        ShowWindow(Handle(), SW_HIDE);
}

std::string Tf_code::CodeText() const {
    if (!ed_code)
        return {};
    return Narrow(WindowText(ed_code));
}

void Tf_code::ShowModal() {
    if (!Handle())
        return;
    modalEnded_ = false;
    RunModal(Handle(), owner_, modalEnded_, btValider);
    modalEnded_ = true;
}

void Tf_code::CreateControls() {
    dialogFont_ = CreatePixelFont(kSansSerifFace, 11, false);
    buttonFont_ = CreatePixelFont(kSansSerifFace, 19, true);
    codeFont_ = CreatePixelFont(L"Arial", 48, true);
    SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(dialogFont_.get()), FALSE);

    // The controls are laid out in a client area of 236 by 202; the outer size follows from the frame
    // that this system draws (the thick frames of recent Windows take more than the designed 244 by 236).
    RECT outer{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_EXSTYLE)));
    SetWindowPos(Handle(), nullptr, kLeft, kTop, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);

    const auto make = [&](const wchar_t* cls, const wchar_t* text, DWORD style, const RECT& place, int id,
                          HFONT font) {
        const HWND child = CreateChild(Handle(), cls, text, style, id, place, font);
        if (!child)
            ThrowLastError(kCreationFailed);
        return child;
    };
    // Creation order is the tab order: "Valider" first, so that Enter confirms the code shown.
    btValider = make(L"BUTTON", L"Valider", BS_DEFPUSHBUTTON | WS_TABSTOP, Place(16, 136, 209, 57),
                     kValiderButtonId, buttonFont_.get());
    make(L"BUTTON", L"Code", BS_PUSHBUTTON | WS_TABSTOP, Place(16, 64, 209, 65), kCodeButtonId,
         buttonFont_.get());
    ed_code = make(L"STATIC", L"", SS_OWNERDRAW, Place(13, 2, 212, 56), kCodeLabelId, codeFont_.get());
    SendMessageW(Handle(), DM_SETDEFID, kValiderButtonId, 0);
}

void Tf_code::PaintCode(const DRAWITEMSTRUCT& item) {
    const HDC dc = item.hDC;
    RECT r = item.rcItem;
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    FrameRect(dc, &r, GetSysColorBrush(COLOR_MENUHILIGHT));
    const std::wstring text = WindowText(item.hwndItem);
    const SelectScope font(dc, codeFont_.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    DrawTextW(dc, text.c_str(), -1, &r, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
}

void Tf_code::OnCreate() {
    CreateControls();
    FormCreate();
}

LRESULT Tf_code::OnCommand(WORD id, WORD code) {
    if (code == BN_CLICKED && id == kValiderButtonId)
        btValiderClick();
    else if (code == BN_CLICKED && id == kCodeButtonId)
        bt_1Click();
    else if (id != IDCANCEL) // IDCANCEL, from Esc, does nothing: the dialog stays
        return Default();
    return 0;
}

LRESULT Tf_code::OnClose() { // close box, system menu, Alt+F4: no code confirmed
    Hide();
    return 0;
}

void Tf_code::OnNcDestroy() {
    ed_code = btValider = nullptr;
    modalEnded_ = true;
}

LRESULT Tf_code::OnMessage(UINT msg, WPARAM, LPARAM lp) {
    if (msg != WM_DRAWITEM)
        return Default();
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
    if (item->CtlID != static_cast<UINT>(kCodeLabelId))
        return Default();
    PaintCode(*item);
    return TRUE;
}
