#include "ui/label.h"

#include <commctrl.h>

#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/utf.h"
#include "win/font.h"
#include "win/gdi_scope.h"
#include "win/scope_exit.h"
#include "win/system_libraries.h"
#include "win/win32_error.h"
#include "win/window_class.h"
#include "win/window_text.h"

namespace {

// The end of a cut text, as the system's own controls write it.
constexpr wchar_t kCut[] = L"...";
constexpr size_t kCutLength = 3;
// Long enough to read a path and the system's reason; a tooltip wraps its text at this width.
constexpr int kTipWidth = 400;
constexpr int kTipShowMs = 30000;

// Asks a label to draw what it adds to the picture (see PaintLayer) into the DC in wParam, its top left
// at the point in lParam; a label answers TRUE. Other windows do not know the message and answer 0.
// EVENT_OBJECT_LIVEREGIONCHANGED, known from Windows 8 on (the program builds for Windows 7, which
// passes the event on to no one).
constexpr DWORD kLiveRegionChanged = 0x8019;

// Posted to a label by its accessible object: a screen reader's click, run from the window's messages.
UINT ClickMessage() {
    static const UINT message = RegisterWindowMessageW(L"TelemaintLabelClick");
    return message;
}

UINT PaintLayerMessage() {
    static const UINT message = RegisterWindowMessageW(L"TelemaintLabelPaintLayer");
    return message;
}

// The program is the active application when the foreground window is one of its own.
bool ProgramIsActive() {
    DWORD pid = 0;
    const HWND foreground = GetForegroundWindow();
    if (!foreground)
        return false;
    GetWindowThreadProcessId(foreground, &pid);
    return pid == GetCurrentProcessId();
}

int TextWidth(HDC dc, const std::wstring& text, size_t length) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(length), &size);
    return size.cx;
}

// The first `length` characters, one fewer when the last would be the first half of a surrogate pair.
size_t WholeCharacters(const std::wstring& text, size_t length) {
    return length > 0 && IS_HIGH_SURROGATE(text[length - 1]) ? length - 1 : length;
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
        UpdateTip();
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
    RECT client;
    GetClientRect(Handle(), &client);
    if (!style_.oneLine || TextWidth(dc, text, text.size()) <= client.right)
        return text;
    // The longest start that leaves room for the cut mark; widths only grow as characters are added.
    const int room = client.right - TextWidth(dc, kCut, kCutLength);
    size_t fits = 0, tooLong = text.size();
    while (tooLong - fits > 1) {
        const size_t middle = fits + (tooLong - fits) / 2;
        if (TextWidth(dc, text, middle) <= room)
            fits = middle;
        else
            tooLong = middle;
    }
    fits = WholeCharacters(text, fits);
    while (fits > 0 && text[fits - 1] == L' ')
        --fits;
    return text.substr(0, fits) + kCut;
}

std::wstring Label::ShownText() const {
    if (!Handle())
        return {};
    const WindowDcScope dc(Handle());
    const SelectScope font(dc.Dc(), font_.get());
    return FittedText(dc.Dc(), WindowText(Handle()));
}

void Label::UpdateTip() {
    const std::wstring text = WindowText(Handle());
    std::wstring tip = !detail_.empty() ? detail_ : ShownText() != text ? text : std::wstring();
    if (tip.size() > kMaxTipChars)
        tip = tip.substr(0, WholeCharacters(tip, kMaxTipChars - kCutLength)) + kCut;
    if (tip.empty() && !tip_)
        return;

    const HWND parent = GetParent(Handle());
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = parent;
    tool.uId = reinterpret_cast<UINT_PTR>(Handle());
    if (!tip_) {
        // Without its tooltip the label still shows the start of its text: no reason to fail the caller.
        try {
            INITCOMMONCONTROLSEX classes{sizeof classes, ICC_TAB_CLASSES};
            Comctl32().InitCommonControlsEx(&classes);
        } catch (const AppError&) {
            return;
        }
        tip_ = CreateWindowExW(
            WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!tip_)
            return;
        // The tool is the label's place in its parent, which takes the pointer's messages there: the label
        // itself lets them through (see WM_NCHITTEST).
        tool.uFlags = TTF_SUBCLASS;
        GetWindowRect(Handle(), &tool.rect);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&tool.rect), 2);
        tool.lpszText = tip.data();
        SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, kTipWidth);
        SendMessageW(tip_, TTM_SETDELAYTIME, TTDT_AUTOPOP, kTipShowMs);
        return;
    }
    // An empty text shows no tooltip.
    tool.lpszText = tip.data();
    SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

std::string Label::Text() const {
    if (!Handle())
        return {};
    return Narrow(WindowText(Handle()));
}

bool Label::ShouldBeHot(POINT clientPoint, bool leftButtonDown) const {
    if (!style_.hotTrack || !Handle() || leftButtonDown)
        return false;
    RECT client;
    GetClientRect(Handle(), &client);
    return PtInRect(&client, clientPoint) && ProgramIsActive();
}

void Label::SetHot(bool hot) {
    if (hot == hot_)
        return;
    hot_ = hot;
    Invalidate();
}

Label::Pointer Label::LookAtPointer() {
    Pointer pointer{};
    GetCursorPos(&pointer.screen);
    const int button = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    pointer.leftButtonDown = (GetAsyncKeyState(button) & 0x8000) != 0;
    return pointer;
}

void Label::UpdateHot(const Pointer& pointer) {
    if (!Handle())
        return;
    POINT pt = pointer.screen;
    ScreenToClient(Handle(), &pt);
    SetHot(ShouldBeHot(pt, pointer.leftButtonDown));
    if (hot_)
        TrackLeave();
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

void Label::TrackLeave() {
    if (!tracking_) {
        TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, Handle(), 0};
        tracking_ = TrackMouseEvent(&tme) != 0;
    }
}

LRESULT Label::OnMouseMove(POINT pt, WPARAM keys) {
    if (style_.hotTrack)
        TrackLeave();
    SetHot(ShouldBeHot(pt, (keys & MK_LBUTTON) != 0));
    return 0;
}

LRESULT Label::OnMouseLeave() {
    tracking_ = false;
    SetHot(false);
    return 0;
}

LRESULT Label::OnLeftButtonDown(POINT) {
    pressed_ = true;
    SetCapture(Handle());
    SetHot(false);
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
        if (Handle())
            SetHot(ShouldBeHot(pt, false));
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
    // The tooltip is a popup, owned by the top-level window (a child window cannot own one): the system
    // would destroy it only with that window, so the label's end takes it along here.
    if (tip_ && IsWindow(tip_))
        DestroyWindow(tip_);
    tip_ = nullptr;
    hot_ = pressed_ = tracking_ = false;
    // Clients in other processes may hold the object still: it no longer answers for the label.
    if (accessible_)
        std::exchange(accessible_, nullptr)->Disconnect();
}

void Label::Invalidate() {
    if (!Handle())
        return;
    // Labels above this one that overlap it show its look through their own transparent parts.
    RECT r;
    GetWindowRect(Handle(), &r);
    const HWND parent = GetParent(Handle());
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    RedrawWindow(parent, &r, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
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

    const HWND parent = GetParent(Handle());
    RECT mine;
    GetWindowRect(Handle(), &mine);
    if (backdrop_) {
        POINT origin{mine.left, mine.top};
        ScreenToClient(parent, &origin);
        BitBlt(mem, 0, 0, w, h, backdrop_, origin.x, origin.y, SRCCOPY);
    } else {
        FillRect(mem, &client, GetSysColorBrush(COLOR_BTNFACE));
    }
    // Labels below this one show through it, drawn from the lowest up, as labels painted straight onto
    // the picture would be. Each draws its own part: a sibling is asked, not reached into.
    std::vector<HWND> below;
    for (HWND s = GetWindow(Handle(), GW_HWNDNEXT); s; s = GetWindow(s, GW_HWNDNEXT)) {
        RECT theirs, overlap;
        GetWindowRect(s, &theirs);
        if (IsWindowVisible(s) && IntersectRect(&overlap, &mine, &theirs))
            below.push_back(s);
    }
    for (auto it = below.rbegin(); it != below.rend() && PaintLayerMessage() != 0; ++it) {
        RECT theirs;
        GetWindowRect(*it, &theirs);
        SendMessageW(*it, PaintLayerMessage(), reinterpret_cast<WPARAM>(mem),
                     MAKELPARAM(theirs.left - mine.left, theirs.top - mine.top));
    }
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
    if (hot_ && style_.hotBox)
        FillRect(dc, &area, UniqueBrush(CreateSolidBrush(style_.hotBoxColor)).get());

    std::wstring text = WindowText(Handle());
    if (text.empty())
        return;
    const SelectScope font(dc, hot_ && hotFont_ ? hotFont_.get() : font_.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, hot_ ? style_.hotFont.color : style_.font.color);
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
