#include "ui/label.h"

#include <utility>

#include "core/errors.h"
#include "core/utf.h"
#include "ui/sibling_compositing.h"
#include "ui/text_fit.h"
#include "win/com_apartment.h"
#include "win/font.h"
#include "win/gdi_scope.h"
#include "win/scope_exit.h"
#include "win/system_libraries.h"
#include "win/win32_error.h"
#include "win/window_class.h"
#include "win/window_text.h"

namespace {

// EVENT_OBJECT_LIVEREGIONCHANGED, known from Windows 8 on (the program builds for Windows 7, which
// passes the event on to no one).
constexpr DWORD kLiveRegionChanged = 0x8019;

// Posted to a label by its accessible object: a screen reader's click, run from the window's messages.
UINT ClickMessage() {
    static const UINT message = RegisterWindowMessageW(L"TelemaintLabelClick");
    return message;
}

UINT AlignFlags(HAlign align) {
    switch (align) {
    case HAlign::Right:
        return DT_RIGHT;
    case HAlign::Center:
        return DT_CENTER;
    case HAlign::Left:
        break;
    }
    return DT_LEFT;
}

} // namespace

Label::~Label() {
    Destroy();
}

void Label::Create(HWND parent, const RECT& place, const std::string& text, const LabelStyle& style,
                   HDC backdrop, std::function<void()> onClick) {
    static const WindowClass windowClass(kLabelClass, &WindowProcedure, {.cursor = IDC_ARROW});
    style_ = style;
    backdrop_ = backdrop;
    onClick_ = std::move(onClick);
    font_ = CreatePixelFont(style.font.face, style.font.height, style.font.bold);
    hot_.Enable(style.hotTrack);
    if (style.hotTrack)
        hotFont_ = CreatePixelFont(style.hotFont.face, style.hotFont.height, style.hotFont.bold, true);
    // A label that takes clicks is a command that the keyboard reaches too.
    const DWORD tabStop = onClick_ ? WS_TABSTOP : 0;
    CreateHandle(windowClass, Widen(text).c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | tabStop, place,
                 parent, "Impossible de créer la fenêtre du libellé " + text);
}

void Label::SetText(const std::string& utf8) {
    SetText(utf8, {});
}

void Label::SetText(const std::string& utf8, const std::string& detail) {
    if (!Handle())
        return;
    detail_ = Widen(detail);
    const std::wstring text = Widen(utf8);
    const bool changed = text != WindowText(Handle());
    SetWindowTextW(Handle(), text.c_str());
    if (style_.oneLine)
        tip_.Set(Handle(), TipFor(text, ShownText(), detail_));
    if (changed && style_.announceChanges) {
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, Handle(), OBJID_CLIENT, CHILDID_SELF);
        NotifyWinEvent(kLiveRegionChanged, Handle(), OBJID_CLIENT, CHILDID_SELF);
    }
}

void Label::SetAccessibleName(const std::string& utf8) {
    accessibleName_ = Widen(utf8);
}

std::wstring Label::AccessibleName() const {
    if (!accessibleName_.empty() || !Handle())
        return accessibleName_;
    return SpokenText(WindowText(Handle()));
}

LRESULT Label::AnswerAccessible(WPARAM wp) {
    // Without the library, the system's own answer still names the label.
    const OleaccFunctions* oleacc = nullptr;
    try {
        // The answer is an object that the client calls from its own process: COM runs on this thread (the
        // window's) from the first question on.
        StartComUntilExit();
        oleacc = &Oleacc();
    } catch (const AppError&) {
        return 0;
    }
    if (!accessible_) {
        const HWND hwnd = Handle();
        LabelFacts facts{.command = static_cast<bool>(onClick_),
                         .name = [this] { return AccessibleName(); },
                         .click = [hwnd] { PostMessageW(hwnd, ClickMessage(), 0, 0); }};
        accessible_ = LabelAccessible::Create(hwnd, std::move(facts), *oleacc);
        if (!accessible_)
            return 0;
    }
    const LRESULT answer = oleacc->LresultFromObject(kIidIAccessible, wp, accessible_.get());
    return answer > 0 ? answer : 0;
}

std::wstring Label::FittedText(HDC dc, const std::wstring& text) const {
    if (!style_.oneLine)
        return text;
    RECT client;
    GetClientRect(Handle(), &client);
    return FitToWidth(dc, text, client.right);
}

std::wstring Label::ShownText() const {
    if (!Handle())
        return {};
    const WindowDcScope dc(Handle());
    const SelectScope font(dc.Dc(), font_.get());
    return FittedText(dc.Dc(), WindowText(Handle()));
}

std::string Label::Text() const {
    if (!Handle())
        return {};
    return Narrow(WindowText(Handle()));
}

void Label::UpdateHot(const PointerState& pointer) {
    if (hot_.Update(Handle(), pointer))
        Invalidate();
}

LRESULT Label::OnPaint() {
    const PaintScope paint(Handle());
    Paint(paint.Dc());
    return 0;
}

LRESULT Label::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
    // A label has no frame: nothing to draw outside its client area. The system's answer would fetch a
    // window DC for nothing, for each label, while the main window is being shown.
    if (msg == WM_NCPAINT)
        return 0;
    if (msg == WM_GETOBJECT && static_cast<DWORD>(lp) == static_cast<DWORD>(OBJID_CLIENT)) {
        if (const LRESULT answer = AnswerAccessible(wp))
            return answer;
        return Default();
    }
    if (msg == ClickMessage() && msg != 0) {
        // Asked for before a box or dialog opened over the window: by now the mouse could not click it.
        if (CommandReachable(Handle()))
            Click();
        return 0;
    }
    if (msg == PaintLayerMessage() && msg != 0) {
        PaintLayer(reinterpret_cast<HDC>(wp), static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
        return TRUE;
    }
    const LRESULT result = Default();
    if (msg == WM_SETTEXT || msg == WM_SETFOCUS || msg == WM_KILLFOCUS ||
        (msg == WM_UPDATEUISTATE && GetFocus() == Handle()))
        Invalidate();
    return result;
}

LRESULT Label::OnSetCursor() {
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    return TRUE;
}

LRESULT Label::OnHitTest() {
    // A label that takes no click lets the pointer through to what lies beneath it: the grey lines
    // overlap the quit label, which must answer everywhere in its rectangle.
    if (!onClick_ && !style_.hotTrack)
        return HTTRANSPARENT;
    return Default();
}

LRESULT Label::OnMouseMove(POINT pt, WPARAM keys) {
    if (hot_.OnMouseMove(Handle(), pt, (keys & MK_LBUTTON) != 0))
        Invalidate();
    return 0;
}

LRESULT Label::OnMouseLeave() {
    if (hot_.OnMouseLeave())
        Invalidate();
    return 0;
}

LRESULT Label::OnLeftButtonDown(POINT) {
    pressed_ = true;
    SetCapture(Handle());
    if (hot_.OnButtonDown())
        Invalidate();
    return 0;
}

LRESULT Label::OnLeftButtonUp(POINT pt) {
    const bool wasPressed = pressed_;
    pressed_ = false;
    if (GetCapture() == Handle())
        ReleaseCapture();
    RECT client;
    GetClientRect(Handle(), &client);
    // Brought up to date however the click ends, an error of its handler included; the click may also have
    // closed the window that holds this label.
    const ScopeExit updateHot([&] {
        if (Handle() && hot_.OnButtonUp(Handle(), pt))
            Invalidate();
    });
    if (wasPressed && PtInRect(&client, pt))
        Click();
    return 0;
}

void Label::Click() {
    if (onClick_)
        onClick_();
}

LRESULT Label::OnKeyDown(WORD key) {
    // Return and Space act on the focused command as a click does; every other key is left alone.
    if (onClick_ && (key == VK_RETURN || key == VK_SPACE)) {
        Click();
        return 0;
    }
    return Default();
}

bool Label::FocusCueShown() const {
    return GetFocus() == Handle() && (SendMessageW(Handle(), WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) == 0;
}

LRESULT Label::OnCaptureChanged() {
    pressed_ = false;
    return 0;
}

void Label::OnNcDestroy() {
    tip_.Destroy();
    hot_.Reset();
    pressed_ = false;
    // Clients in other processes may hold the object still: it no longer answers for the label.
    if (accessible_)
        std::exchange(accessible_, nullptr)->Disconnect();
}

void Label::Invalidate() {
    if (Handle())
        InvalidateWithOverlapping(Handle());
}

void Label::Paint(HDC dc) {
    RECT client;
    GetClientRect(Handle(), &client);
    const int w = client.right, h = client.bottom;
    if (w <= 0 || h <= 0)
        return;

    // Drawn off screen and copied in one go, so that the picture never flashes through the text.
    const UniqueDc memory(CreateCompatibleDC(dc));
    const UniqueBitmap bitmap(CreateCompatibleBitmap(dc, w, h));
    const SelectScope selected(memory.get(), bitmap.get());
    const HDC mem = memory.get();

    PaintBeneath(Handle(), mem, backdrop_);
    PaintLayer(mem, 0, 0);
    if (FocusCueShown()) {
        // The system's dotted rectangle, drawn by inverting the picture: seen on any artwork.
        SetTextColor(mem, RGB(0, 0, 0));
        SetBkColor(mem, RGB(255, 255, 255));
        DrawFocusRect(mem, &client);
    }

    BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
}

void Label::PaintLayer(HDC dc, int x, int y) {
    RECT client;
    GetClientRect(Handle(), &client);
    const int w = client.right, h = client.bottom;
    const RECT area{x, y, x + w, y + h};

    if (!style_.transparent)
        FillRect(dc, &area, UniqueBrush(CreateSolidBrush(style_.background)).get());
    if (hot_.Hot() && style_.hotBox)
        FillRect(dc, &area, UniqueBrush(CreateSolidBrush(style_.hotBoxColor)).get());

    std::wstring text = WindowText(Handle());
    if (text.empty())
        return;
    const SelectScope font(dc, hot_.Hot() && hotFont_ ? hotFont_.get() : font_.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, hot_.Hot() ? style_.hotFont.color : style_.font.color);
    // No word wrap: only CR LF breaks a line; each line is aligned on its own.
    UINT flags = DT_NOPREFIX | DT_EXPANDTABS | AlignFlags(style_.align);
    if (style_.oneLine) {
        text = FittedText(dc, text);
        flags |= DT_SINGLELINE;
    }
    RECT block{0, 0, w, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &block, flags | DT_CALCRECT);
    const int blockHeight = block.bottom - block.top;
    const int top = style_.verticalCentre ? (h - blockHeight) / 2 : 0;
    RECT box{x, y + top, x + w, y + top + blockHeight};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, flags | DT_NOCLIP);
}
