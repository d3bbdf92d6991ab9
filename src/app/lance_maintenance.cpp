// Members of the main window TFlance_maintenance for the window itself: its creation, layout, painting,
// start-up state, keys, the quit label and the close requests.
#include "app/lance_maintenance.h"

#include <cstring>
#include <exception>
#include <span>
#include <utility>

#include "app/fcode.h"
#include "core/countdown.h"
#include "core/errors.h"
#include "core/rle8_bitmap.h"
#include "core/utf.h"
#include "resources/resource.h"
#include "ui/error_report.h"
#include "update/http_client.h"
#include "update/version_file.h"
#include "win/font.h"
#include "win/system_libraries.h"
#include "win/unique_handle.h"
#include "win/window_class.h"

namespace {

constexpr int kClientWidth = 600;
constexpr int kClientHeight = 450;
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(128, 128, 128);

SIZE WindowSizeForClient() {
    RECT r{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&r, kWindowStyle, FALSE, 0);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// The picture, expanded into an 8-bit DIB section with the file's own palette, from which the window and
// its labels paint. A quarter of the memory of a 32-bit one: fresh memory costs its first touch, and
// that was most of the time the picture took.
HBITMAP LoadPictureResource(int id) {
    const HMODULE module = GetModuleHandleW(nullptr);
    const HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!info)
        return nullptr; // a test program carries no artwork
    const HGLOBAL data = LoadResource(module, info);
    const void* bytes = data ? LockResource(data) : nullptr;
    const DWORD size = SizeofResource(module, info);
    if (!bytes || !size)
        return nullptr;
    const std::span<const uint8_t> file(static_cast<const uint8_t*>(bytes), size);
    const auto layout = ReadRle8Layout(file);
    if (!layout)
        throw AppError("Impossible de lire l'image de fond");

    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } format{};
    format.header.biSize = sizeof format.header;
    format.header.biWidth = layout->width;
    format.header.biHeight = -layout->height; // top-down, as the rows are expanded
    format.header.biPlanes = 1;
    format.header.biBitCount = 8;
    format.header.biCompression = BI_RGB;
    format.header.biClrUsed = static_cast<DWORD>(layout->colours);
    std::memcpy(format.colours, file.data() + layout->paletteOffset, layout->colours * sizeof(RGBQUAD));
    void* bits = nullptr;
    UniqueBitmap bitmap(CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&format),
                                         DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits)
        throw AppError("Impossible de préparer l'image de fond");
    // Straight into the bitmap's memory, which comes zeroed: pixels the picture skips take its first
    // colour. DIB rows are padded to 4 bytes.
    const size_t stride = (static_cast<size_t>(layout->width) + 3) & ~size_t{3};
    const std::span<uint8_t> rows(static_cast<uint8_t*>(bits), stride * static_cast<size_t>(layout->height));
    if (!ExpandRle8(file, *layout, rows, stride))
        throw AppError("Impossible de lire l'image de fond");
    return bitmap.release();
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
    if (hwnd_)
        DestroyWindow(hwnd_);
}

void TFlance_maintenance::Create(HWND owner) {
    static const WindowClass windowClass([] {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &ForwardingWindowProc<TFlance_maintenance>;
        wc.hInstance = instance;
        wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP));
        wc.hIconSm =
            static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON,
                                          GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kMainWindowClass;
        return wc;
    }());
    const SIZE size = WindowSizeForClient();
    // No caption text: the application window carries the title.
    CreateWindowExW(0, kMainWindowClass, L"", kWindowStyle, 0, 0, size.cx, size.cy, owner, nullptr,
                    GetModuleHandleW(nullptr), this);
    if (creationError_)
        std::rethrow_exception(std::exchange(creationError_, nullptr));
    if (!hwnd_)
        throw AppError("Impossible de créer la fenêtre principale");
}

void TFlance_maintenance::Show() {
    if (!hwnd_)
        return;
    if (!shownOnce_) {
        shownOnce_ = true;
        RECT r;
        GetWindowRect(hwnd_, &r);
        CentreOnPrimaryScreen(hwnd_, r.right - r.left, r.bottom - r.top);
    }
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
    // Hot-tracking needs the program to be the active application; without a window manager (a virtual
    // display) nothing else would make it so.
    SetForegroundWindow(hwnd_);
}

void TFlance_maintenance::PreviewMessage(const MSG& msg) {
    // Keys for the window itself reach FormKeyDown through its window procedure; these are the ones for
    // the windows inside it.
    if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && hwnd_ && msg.hwnd != hwnd_ &&
        IsChild(hwnd_, msg.hwnd)) {
        const WORD key = static_cast<WORD>(msg.wParam);
        Guarded([&] { FormKeyDown(key); });
    }
}

void TFlance_maintenance::FormCreate() {
    FTimeLimit = kMaintenanceSeconds;
    FElapsed = 0;
    Timer1.SetEnabled(false);
    FPort = kSupportServerPort;
    FUpdateBaseUrl = settings_.updateBaseUrl;
    FAppDir = settings_.appDir;
    FLocalVersion = ReadVersion(FAppDir + "maint.ini");
    laMsgError.SetText("Version : " + FLocalVersion);
}

void TFlance_maintenance::FormKeyDown(WORD key) {
    if (key == VK_F5)
        FTimeLimit = ExtendedTimeLimit(FTimeLimit, kMaintenanceSeconds);
    if (key == VK_F6)
        CheckForUpdate();
}

void TFlance_maintenance::QuitterClick() {
    RequestClose();
}

void TFlance_maintenance::RequestClose() {
    // Sent, not posted: the close request is decided before the caller goes on, and it works the same from
    // inside a nested message loop.
    if (hwnd_)
        SendMessageW(hwnd_, WM_CLOSE, 0, 0);
}

void TFlance_maintenance::OpenVendorSite() {
    const auto result = reinterpret_cast<INT_PTR>(Shell32().ShellExecuteW(
        hwnd_, L"open", Widen(settings_.vendorSiteUrl).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32)
        throw AppError("Impossible d'ouvrir " + settings_.vendorSiteUrl);
}

void TFlance_maintenance::LoadBackground() {
    Image1.reset(LoadPictureResource(IDR_BACKGROUND));
    if (!Image1)
        return;
    imageDc_.reset(CreateCompatibleDC(nullptr));
    if (!imageDc_)
        throw AppError("Impossible de préparer l'image de fond");
    imageSelection_.emplace(imageDc_.get(), Image1.get());
}

void TFlance_maintenance::CreateControls() {
    LoadBackground();
    windowFont_ = CreatePixelFont(L"MS Sans Serif", 11, true);

    using Self = TFlance_maintenance;
    const LabelFont big{L"MS Sans Serif", 19, true, kWhite};
    const LabelFont small{L"MS Sans Serif", 13, false, kGrey};
    const LabelStyle activate{.font = big, .verticalCentre = true};
    const LabelStyle quit{.font = {L"MS Sans Serif", 19, true, RGB(0, 64, 128)},
                          .align = HAlign::Right,
                          .verticalCentre = true,
                          .hotTrack = true,
                          .hotBox = true};
    const LabelStyle deactivate{.font = big, .hotTrack = true};
    const LabelStyle logo{.font = big, .hotTrack = true, .hotBox = true};
    const LabelStyle code{.font = {L"Arial", 37, true, kWhite}, .align = HAlign::Right};
    const LabelStyle status{.font = small};
    // Paths and servers' reasons can be longer than the line.
    const LabelStyle message{.font = small, .oneLine = true};
    const LabelStyle release{
        .font = {L"MS Sans Serif", 11, true, kWhite}, .transparent = false, .background = RGB(166, 202, 240)};

    struct Control {
        Label Self::*label;
        RECT place;
        const char* text;
        const LabelStyle& style;
        void (Self::*onClick)(); // null for none
    };
    // In creation order.
    const Control controls[] = {
        {&Self::btgo, Place(408, 208, 185, 49), "Activer la\r\nTélémaintenance", activate, &Self::btgoClick},
        {&Self::Quitter, Place(224, 384, 153, 57), "Quitter", quit, &Self::QuitterClick},
        {&Self::btstop, Place(400, 297, 190, 48), "Désactiver la \r\nTélémaintenance", deactivate,
         &Self::btstopClick},
        {&Self::JvLabel1, Place(32, 312, 121, 113), "", logo, &Self::OpenVendorSite},
        {&Self::ed_code, Place(328, 96, 257, 65), "", code, nullptr},
        {&Self::Countdown, Place(368, 376, 209, 17), "", status, nullptr},
        {&Self::laMsgError, Place(280, 432, 313, 17), "", message, nullptr},
        {&Self::Label1, Place(0, 89, 35, 13), build_settings::kVersionLabel, release, nullptr},
    };
    for (const Control& c : controls) {
        std::function<void()> onClick;
        if (c.onClick)
            onClick = [this, handler = c.onClick] { (this->*handler)(); };
        (this->*c.label).Create(hwnd_, c.place, c.text, c.style, imageDc_.get(), std::move(onClick));
    }

    // The two grey lines overlap the quit label's rectangle: they stay above it so that their text is
    // never covered by the picture it paints.
    SetWindowPos(laMsgError.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(Countdown.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    Timer1.Attach(hwnd_);
}

void TFlance_maintenance::Paint() {
    const PaintScope paint(hwnd_);
    const RECT& r = paint.Area();
    if (imageDc_)
        BitBlt(paint.Dc(), r.left, r.top, r.right - r.left, r.bottom - r.top, imageDc_.get(), r.left, r.top,
               SRCCOPY);
    else
        FillRect(paint.Dc(), &r, GetSysColorBrush(COLOR_BTNFACE));
}

LRESULT TFlance_maintenance::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    const HWND hwnd = hwnd_;
    switch (msg) {
    case WM_CREATE:
        // A window that cannot be made refuses its creation; Create throws the error to its caller, which
        // reports it, so it is not reported here as well.
        try {
            CreateControls();
        } catch (...) {
            creationError_ = std::current_exception();
            return -1;
        }
        created_ = true;
        Guarded([&] { FormCreate(); });
        return 0;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        if (imageDc_)
            return 1; // the picture covers everything
        break;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(windowFont_.get());
    case WM_TIMER:
        if (wp == Timer1.Id()) {
            Guarded([&] { Timer1Timer(); });
            return 0;
        }
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        const WORD key = static_cast<WORD>(wp);
        Guarded([&] { FormKeyDown(key); });
        break; // Alt+F4 and the other system keys go on as usual
    }
    case WM_ACTIVATEAPP:
        // The labels see no mouse message when the program is activated or deactivated under the pointer.
        for (Label* l : {&btgo, &Quitter, &btstop, &JvLabel1})
            l->UpdateHot();
        break;
    case WM_CLOSE: {
        bool mayClose = false;
        Guarded([&] { mayClose = FormCloseQuery(); });
        if (mayClose)
            DestroyWindow(hwnd);
        return 0;
    }
    case WM_QUERYENDSESSION: {
        bool mayEnd = false;
        Guarded([&] { mayEnd = FormCloseQuery(); });
        return mayEnd ? TRUE : FALSE;
    }
    case WM_ENDSESSION:
        if (wp)
            DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        KillTimer(hwnd, Timer1.Id());
        // A window whose creation failed ends nothing: Create's caller decides.
        if (!destroying_ && created_)
            PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY:
        Timer1.Attach(nullptr);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}
