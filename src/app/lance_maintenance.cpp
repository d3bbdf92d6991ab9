// Members of the main window TFlance_maintenance for the window itself: its creation, layout, painting,
// start-up state, keys, the quit label and the close requests.
#include "app/lance_maintenance.h"

#include <windowsx.h>

#include <span>
#include <utility>

#include "app/fcode.h"
#include "core/journal_text.h"
#include "core/countdown.h"
#include "core/errors.h"
#include "core/utf.h"
#include "maintenance/channel_monitor.h"
#include "resources/resource.h"
#include "ui/window_layout.h"
#include "update/http_client.h"
#include "update/version_file.h"
#include "win/font.h"
#include "win/picture_resource.h"
#include "win/shell_launch.h"
#include "win/system_libraries.h"
#include "win/unique_handle.h"
#include "win/win32_error.h"
#include "win/window_class.h"

namespace {

constexpr int kClientWidth = 600;
constexpr int kClientHeight = 450;
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(128, 128, 128);
// Posted to itself: the link labels look again at the pointer.
constexpr UINT kLookAtPointer = WM_APP + 1;

// The labels' looks.
constexpr LabelFont kBigFont{kSansSerifFace, 19, true, kWhite};
constexpr LabelFont kSmallFont{kSansSerifFace, 13, false, kGrey};
// The labels that take a click: orange and underlined while the pointer rests on them.
constexpr LabelFont kHotFont{kSansSerifFace, 19, true, RGB(232, 128, 0)};
constexpr COLORREF kHotBox = RGB(182, 189, 210);
constexpr LabelStyle kActivateLook{.font = kBigFont, .verticalCentre = true};
constexpr LabelStyle kQuitLook{.font = {kSansSerifFace, 19, true, RGB(0, 64, 128)},
                               .align = HAlign::Right,
                               .verticalCentre = true,
                               .hotTrack = true,
                               .hotFont = kHotFont,
                               .hotBox = true,
                               .hotBoxColor = kHotBox};
constexpr LabelStyle kDeactivateLook{.font = kBigFont, .hotTrack = true, .hotFont = kHotFont};
constexpr LabelStyle kLogoLook{
    .font = kBigFont, .hotTrack = true, .hotFont = kHotFont, .hotBox = true, .hotBoxColor = kHotBox};
// The code and the message line are said aloud when they change; the countdown, every ten seconds, is not.
constexpr LabelStyle kCodeLook{
    .font = {L"Arial", 37, true, kWhite}, .align = HAlign::Right, .announceChanges = true};
constexpr LabelStyle kStatusLook{.font = kSmallFont};
// Under the code, where the user reads it to the support staff: whether they can come in, said aloud too.
constexpr LabelStyle kChannelLook{.font = {kSansSerifFace, 13, false, kWhite},
                                  .align = HAlign::Right,
                                  .oneLine = true,
                                  .announceChanges = true};
// Paths and servers' reasons can be longer than the line.
constexpr LabelStyle kMessageLook{.font = kSmallFont, .oneLine = true, .announceChanges = true};
constexpr LabelStyle kReleaseLook{
    .font = {kSansSerifFace, 11, true, kWhite}, .transparent = false, .background = RGB(166, 202, 240)};

SIZE WindowSizeForClient() {
    RECT r{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&r, kWindowStyle, FALSE, 0);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

} // namespace

TFlance_maintenance::TFlance_maintenance(AppSettings settings) : settings_(std::move(settings)) {
    // Unlike the interrupt-time clocks, it goes on counting while the computer sleeps.
    if (!settings_.clock)
        settings_.clock = [] { return static_cast<uint64_t>(GetTickCount64()); };
}

TFlance_maintenance::~TFlance_maintenance() {
    destroying_ = true;
    f_code.reset(); // before the window that owns its dialog
    Destroy();
}

void TFlance_maintenance::Create(HWND owner) {
    static const WindowClass windowClass(
        kMainWindowClass, &WindowProcedure,
        {.cursor = IDC_ARROW, .background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), .iconId = IDI_APP});
    const SIZE size = WindowSizeForClient();
    // Made at its place, centred on the primary screen as a whole: moving it before the first show would
    // cost a round trip to the display for nothing.
    // No caption text: the application window carries the title.
    CreateHandle(windowClass, L"", kWindowStyle, CentredOnPrimaryScreen(size.cx, size.cy), owner,
                 "Impossible de créer la fenêtre principale");
}

void TFlance_maintenance::Show() {
    if (!Handle())
        return;
    // Not painted here: the loop paints once it has answered the messages already waiting, so that the
    // window answers as soon as it shows.
    ShowWindow(Handle(), SW_SHOWNORMAL);
    // Hot-tracking needs the program to be the active application; without a window manager (a virtual
    // display) nothing else would make it so.
    SetForegroundWindow(Handle());
}

bool TFlance_maintenance::PreTranslateMessage(const MSG& msg) {
    // Keys for the window itself reach FormKeyDown through its window procedure; these are the ones for
    // the windows inside it. Those of the windows it owns (the code dialog, a message box) stay theirs.
    if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && msg.hwnd != Handle() &&
        IsChild(Handle(), msg.hwnd))
        FormKeyDown(static_cast<WORD>(msg.wParam));
    // Shift+F10 and the menu key open the context menu here, wherever the focus is; their release goes
    // no further either, so that the system does not open it a second time.
    if (IsContextMenuKey(msg.wParam)) {
        if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
            ShowContextMenu(POINT{-1, -1});
            return true;
        }
        if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP)
            return true;
    }
    return tabOrder_.PreTranslate(msg); // other keys go on to their window
}

void TFlance_maintenance::FormCreate() {
    FTimeLimit = kMaintenanceSeconds;
    FElapsed = 0;
    Timer1.Disable();
    FLocalVersion = ReadVersion(FAppDir + kVersionFileName);
    laMsgError.SetText("Version : " + FLocalVersion);
    NoteUnrecordedEnds();
}

void TFlance_maintenance::FormKeyDown(WORD key) {
    if (key == VK_F5) {
        FTimeLimit = ExtendedTimeLimit(FTimeLimit, kMaintenanceSeconds);
        Journal(Timer1.Enabled() && !expired_ ? journal_event::Extended(PlannedEnd())
                                              : journal_event::ExtendedIdle(FTimeLimit));
    }
    if (key == VK_F6)
        CheckForUpdate();
}

void TFlance_maintenance::QuitterClick() {
    RequestClose();
}

void TFlance_maintenance::RequestClose() {
    // Sent, not posted: the close request is decided before the caller goes on, and it works the same from
    // inside a nested message loop.
    if (Handle())
        SendMessageW(Handle(), WM_CLOSE, 0, 0);
}

void TFlance_maintenance::OpenVendorSite() {
    RunThroughShell({.file = settings_.vendorSiteUrl, .verb = L"open", .owner = Handle()},
                    "Impossible d'ouvrir " + settings_.vendorSiteUrl);
}

void TFlance_maintenance::LoadBackground() {
    Image1 = LoadPictureResource(IDR_BACKGROUND);
    if (!Image1)
        return;
    imageDc_.reset(CreateCompatibleDC(nullptr));
    if (!imageDc_)
        ThrowLastError("Impossible de préparer l'image de fond");
    imageSelection_.emplace(imageDc_.get(), Image1.get());
}

void TFlance_maintenance::CreateControls() {
    LoadBackground();
    windowFont_ = CreatePixelFont(kSansSerifFace, 11, true);
    CreateLabels();
    // The two grey lines overlap the quit label's rectangle: they stay above it so that their text is
    // never covered by the picture it paints.
    SetWindowPos(laMsgError.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(Countdown.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Timer1.Attach(Handle(), settings_.startTimer);
    tabOrder_.Set(Handle(), TabStops());
}

struct TFlance_maintenance::LabelEntry {
    Label TFlance_maintenance::*label;
    RECT place;
    const char* text;
    const LabelStyle& style;
    void (TFlance_maintenance::*onClick)(); // null for none
    int tabStop;                            // its place in the keyboard's Tab order, from 1; 0: none
    const char* accessibleName;             // what a screen reader says in place of its text; null: its text
};

std::span<const TFlance_maintenance::LabelEntry> TFlance_maintenance::LabelTable() {
    using Self = TFlance_maintenance;
    // In creation order. The Tab order is the reading order: the two maintenance commands, then the way
    // out, then the vendor's site. The logo shows no text: a screen reader needs a name for it.
    static constexpr LabelEntry table[] = {
        {&Self::btgo, Place(408, 208, 185, 49), "Activer la\r\nTélémaintenance", kActivateLook,
         &Self::btgoClick, 1, nullptr},
        {&Self::Quitter, Place(224, 384, 153, 57), "Quitter", kQuitLook, &Self::QuitterClick, 3, nullptr},
        {&Self::btstop, Place(400, 297, 190, 48), "Désactiver la \r\nTélémaintenance", kDeactivateLook,
         &Self::btstopClick, 2, nullptr},
        {&Self::JvLabel1, Place(32, 312, 121, 113), "", kLogoLook, &Self::OpenVendorSite, 4,
         "Site du fournisseur"},
        {&Self::ed_code, Place(328, 96, 257, 65), "", kCodeLook, nullptr, 0, nullptr},
        {&Self::Countdown, Place(368, 376, 209, 17), "", kStatusLook, nullptr, 0, nullptr},
        {&Self::laMsgError, Place(280, 432, 313, 17), "", kMessageLook, nullptr, 0, nullptr},
        {&Self::Label1, Place(0, 89, 35, 13), build_settings::kVersionLabel, kReleaseLook, nullptr, 0,
         nullptr},
        {&Self::laChannel, Place(300, 172, 285, 17), "", kChannelLook, nullptr, 0, nullptr},
    };
    return table;
}

void TFlance_maintenance::CreateLabels() {
    for (const LabelEntry& entry : LabelTable()) {
        std::function<void()> onClick;
        if (entry.onClick)
            onClick = [this, handler = entry.onClick] { (this->*handler)(); };
        Label& label = this->*entry.label;
        label.Create(Handle(), entry.place, entry.text, entry.style, imageDc_.get(), std::move(onClick));
        if (entry.accessibleName)
            label.SetAccessibleName(entry.accessibleName);
    }
}

std::vector<HWND> TFlance_maintenance::TabStops() const {
    std::vector<HWND> stops;
    for (const LabelEntry& entry : LabelTable()) {
        if (entry.tabStop == 0)
            continue;
        const auto place = static_cast<size_t>(entry.tabStop);
        if (stops.size() < place)
            stops.resize(place);
        stops[place - 1] = (this->*entry.label).Handle();
    }
    return stops;
}

void TFlance_maintenance::LookAgainAtPointer(const PointerState& pointer) {
    // Every label of the table: one whose look asks for no hot look ignores it.
    for (const LabelEntry& entry : LabelTable())
        (this->*entry.label).UpdateHot(pointer);
}

LRESULT TFlance_maintenance::OnPaint() {
    const PaintScope paint(Handle());
    const RECT& r = paint.Area();
    if (imageDc_)
        BitBlt(paint.Dc(), r.left, r.top, r.right - r.left, r.bottom - r.top, imageDc_.get(), r.left, r.top,
               SRCCOPY);
    else
        FillRect(paint.Dc(), &r, GetSysColorBrush(COLOR_BTNFACE));
    return 0;
}

void TFlance_maintenance::OnCreate() {
    // A failure here refuses the window (the base's rule), and Create throws it to its caller.
    CreateControls();
    FormCreate();
    created_ = true;
}

LRESULT TFlance_maintenance::OnEraseBackground(HDC) {
    return imageDc_ ? 1 : Default(); // the picture covers everything
}

LRESULT TFlance_maintenance::OnTimer(UINT_PTR id) {
    if (id != Timer1.Id())
        return Default();
    Timer1Timer();
    return 0;
}

LRESULT TFlance_maintenance::OnKeyDown(WORD key) {
    FormKeyDown(key);
    return Default(); // Alt+F4 and the other system keys go on as usual
}

LRESULT TFlance_maintenance::OnClose() {
    if (FormCloseQuery()) {
        NoteClosing();
        Destroy();
    }
    return 0;
}

void TFlance_maintenance::OnDestroy() {
    Timer1.Disable();
    // A window whose creation failed ends nothing: Create's caller decides.
    if (!destroying_ && created_)
        PostQuitMessage(0);
}

void TFlance_maintenance::OnNcDestroy() {
    Timer1.Attach(nullptr);
}

LRESULT TFlance_maintenance::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_ACTIVATEAPP:
        // The labels see no mouse message when the program is activated or deactivated under the pointer.
        // They look at it once the activation is over: reading the pointer is a trip to the display, and
        // at start-up the messages already waiting are answered first.
        PostMessageW(Handle(), kLookAtPointer, 0, 0);
        return Default();
    case kLookAtPointer:
        LookAgainAtPointer(LookAtPointer());
        return 0;
    case WM_ACTIVATE:
        return tabOrder_.OnActivate(wp) ? 0 : Default();
    case WM_QUERYENDSESSION:
        return FormCloseQuery() ? TRUE : FALSE;
    case WM_ENDSESSION:
        if (wp) {
            NoteClosing();
            Destroy();
        } else {
            serverJob_.EndWithProgram(); // the session goes on, and the program with it: the "OK" is void
            leftOpen_ = false;
        }
        return 0;
    case WM_CONTEXTMENU:
        ShowContextMenu(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        return 0;
    default:
        return Default();
    }
}
