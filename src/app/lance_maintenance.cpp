// The main window: its creation, layout, painting, keys, the quit label and the close requests.
#include "app/lance_maintenance.h"

#include <cstring>
#include <span>

#include "app/fcode.h"
#include "build_settings.h"
#include "core/app_dir.h"
#include "core/errors.h"
#include "core/rle8_bitmap.h"
#include "core/utf.h"
#include "resources/resource.h"
#include "ui/error_report.h"
#include "update/http_client.h"
#include "update/version_file.h"
#include "win/app_paths.h"
#include "win/system_libraries.h"
#include "win/unique_handle.h"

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
    UniqueGdiObject bitmap(CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&format),
                                            DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits)
        throw AppError("Impossible de préparer l'image de fond");
    // Straight into the bitmap's memory, which comes zeroed: pixels the picture skips take its first
    // colour. DIB rows are padded to 4 bytes.
    const size_t stride = (static_cast<size_t>(layout->width) + 3) & ~size_t{3};
    const std::span<uint8_t> rows(static_cast<uint8_t*>(bits), stride * static_cast<size_t>(layout->height));
    if (!ExpandRle8(file, *layout, rows, stride))
        throw AppError("Impossible de lire l'image de fond");
    return static_cast<HBITMAP>(bitmap.release());
}

} // namespace

AppSettings AppSettings::BuiltIn() {
    AppSettings s;
    s.exePath = ExecutablePath();
    s.appDir = DirectoryPart(s.exePath);
    s.updateBaseUrl = build_settings::kUpdateBaseUrl;
    s.supportHost = build_settings::kSupportHost;
    s.vendorSiteUrl = build_settings::kVendorSiteUrl;
    s.vendorCertPem = build_settings::kVendorCertPem;
    return s;
}

// HttpCli1 is created by the first update check: Winsock has no business in the program's start-up.
TFlance_maintenance::TFlance_maintenance(AppSettings settings) : settings_(std::move(settings)) {}

TFlance_maintenance::~TFlance_maintenance() {
    destroying_ = true;
    f_code.reset(); // before the window that owns its dialog
    if (hwnd_)
        DestroyWindow(hwnd_);
    if (imageDc_) {
        SelectObject(imageDc_, imageDcOld_);
        DeleteDC(imageDc_);
    }
    if (Image1)
        DeleteObject(Image1);
    if (windowFont_)
        DeleteObject(windowFont_);
}

void TFlance_maintenance::Create(HWND owner) {
    static const bool registered = [] {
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
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    const SIZE size = WindowSizeForClient();
    // No caption text: the application window carries the title.
    CreateWindowExW(0, kMainWindowClass, L"", kWindowStyle, 0, 0, size.cx, size.cy, owner, nullptr,
                    GetModuleHandleW(nullptr), this);
    if (!hwnd_)
        throw AppError("Impossible de créer la fenêtre principale");
}

void TFlance_maintenance::Show() {
    if (!hwnd_)
        return;
    if (!shownOnce_) {
        // Centred on the whole primary screen, not on its work area.
        shownOnce_ = true;
        RECT r;
        GetWindowRect(hwnd_, &r);
        const int w = r.right - r.left, h = r.bottom - r.top;
        SetWindowPos(hwnd_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                     (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
    // Hot-tracking needs the program to be the active application; without a window manager (a virtual
    // display) nothing else would make it so.
    SetForegroundWindow(hwnd_);
}

bool TFlance_maintenance::PreviewMessage(const MSG& msg) {
    // Keys for the window itself reach FormKeyDown through its window procedure; these are the ones for
    // the windows inside it.
    if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && hwnd_ && msg.hwnd != hwnd_ &&
        IsChild(hwnd_, msg.hwnd)) {
        const WORD key = static_cast<WORD>(msg.wParam);
        Guarded([&] { FormKeyDown(key); });
    }
    return false; // the key goes on to the window it was meant for
}

void TFlance_maintenance::FormCreate() {
    FTimeLimit = 7200;
    FElapsed = 0;
    Timer1.SetEnabled(false);
    FPort = 5500;
    FUpdateBaseUrl = settings_.updateBaseUrl;
    FAppDir = settings_.appDir;
    FLocalVersion = ReadVersion(FAppDir + "maint.ini");
    laMsgError.SetText("Version : " + FLocalVersion);
}

void TFlance_maintenance::FormKeyDown(WORD key) {
    if (key == 116) // F5
        FTimeLimit += 7200;
    if (key == 117) // F6
        CheckForUpdate();
}

void TFlance_maintenance::QuitterClick() {
    RequestClose();
}

void TFlance_maintenance::RequestClose() {
    // Sent, not posted: the close request is decided before the caller goes on, as the framework's Close
    // does, and it works the same from inside a nested message loop.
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
    Image1 = LoadPictureResource(IDR_BACKGROUND);
    if (!Image1)
        return;
    imageDc_ = CreateCompatibleDC(nullptr);
    if (!imageDc_)
        throw AppError("Impossible de préparer l'image de fond");
    imageDcOld_ = SelectObject(imageDc_, Image1);
}

void TFlance_maintenance::CreateControls() {
    LoadBackground();
    windowFont_ =
        CreateFontW(-11, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");

    const LabelFont big{L"MS Sans Serif", 19, true, kWhite};
    const LabelFont small{L"MS Sans Serif", 13, false, kGrey};
    const HDC picture = imageDc_;

    LabelStyle s;
    s.font = big;
    s.verticalCentre = true;
    btgo.Create(hwnd_, Place(408, 208, 185, 49), "Activer la\r\nTélémaintenance", s, picture,
                [this] { btgoClick(); });

    s = {};
    s.font = {L"MS Sans Serif", 19, true, RGB(0, 64, 128)};
    s.align = HAlign::Right;
    s.verticalCentre = true;
    s.hotTrack = s.hotBox = true;
    Quitter.Create(hwnd_, Place(224, 384, 153, 57), "Quitter", s, picture, [this] { QuitterClick(); });

    s = {};
    s.font = big;
    s.hotTrack = true;
    btstop.Create(hwnd_, Place(400, 297, 190, 48), "Désactiver la \r\nTélémaintenance", s, picture,
                  [this] { btstopClick(); });

    s = {};
    s.font = big;
    s.hotTrack = s.hotBox = true;
    JvLabel1.Create(hwnd_, Place(32, 312, 121, 113), "", s, picture, [this] { OpenVendorSite(); });

    s = {};
    s.font = {L"Arial", 37, true, kWhite};
    s.align = HAlign::Right;
    ed_code.Create(hwnd_, Place(328, 96, 257, 65), "", s, picture);

    s = {};
    s.font = small;
    Countdown.Create(hwnd_, Place(368, 376, 209, 17), "", s, picture);
    laMsgError.Create(hwnd_, Place(280, 432, 313, 17), "", s, picture);

    s = {};
    s.font = {L"MS Sans Serif", 11, true, kWhite};
    s.transparent = false;
    s.background = RGB(166, 202, 240);
    Label1.Create(hwnd_, Place(0, 89, 35, 13), "V 2.0", s, picture);

    // The two grey lines overlap the quit label's rectangle: they stay above it so that their text is
    // never covered by the picture it paints.
    SetWindowPos(laMsgError.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(Countdown.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    Timer1.Attach(hwnd_);
}

void TFlance_maintenance::Paint() {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd_, &ps);
    const RECT& r = ps.rcPaint;
    if (imageDc_)
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, imageDc_, r.left, r.top, SRCCOPY);
    else
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    EndPaint(hwnd_, &ps);
}

LRESULT TFlance_maintenance::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    const HWND hwnd = hwnd_;
    switch (msg) {
    case WM_CREATE: {
        bool created = false;
        Guarded([&] {
            CreateControls();
            created = true;
        });
        if (!created)
            return -1;
        Guarded([&] { FormCreate(); });
        return 0;
    }
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        if (imageDc_)
            return 1; // the picture covers everything
        break;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(windowFont_);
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
        if (!destroying_)
            PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        hwnd_ = nullptr;
        Timer1.Attach(nullptr);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}
