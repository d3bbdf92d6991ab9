// The main window created in a test process, with its application directory in a temporary folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/lance_maintenance.h"
#include "core/errors.h"
#include "core/http_protocol.h"
#include "core/update_lines.h"
#include "core/utf.h"
#include "ui/error_report.h"
#include "ui/label.h"
#include "app_test_support.h"
#include "win/window_text.h"
#include "ui/message_box.h"
#include "win/unique_handle.h"
#include "update/install.h"
#include "update/version_file.h"

namespace {

using Spot = std::tuple<int, int, int, int>;

std::map<Spot, std::wstring> ChildTexts(HWND parent) {
    std::map<Spot, std::wstring> texts;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        texts[{r.left, r.top, r.right - r.left, r.bottom - r.top}] = WindowText(c);
    }
    return texts;
}

// Closing the main window posts WM_QUIT for the program's loop; a test thread takes it away.
bool TakeQuit() {
    MSG msg;
    return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

} // namespace

TEST(MainWindow, CreationSetsTheStartStateAndTheLayout) {
    TempDir dir;
    TFlance_maintenance form(TestSettings(dir.Path()));
    form.Create();
    const HWND w = form.Handle();
    ASSERT_TRUE(w);
    EXPECT_EQ(form.TimeLimit(), 7200);
    EXPECT_EQ(form.Elapsed(), 0);
    EXPECT_FALSE(form.TimerEnabled());
    EXPECT_EQ(form.LocalVersion(), "");
    EXPECT_EQ(form.MessageLabel(), "Version : ");
    EXPECT_EQ(form.CodeLabel(), "");
    EXPECT_EQ(form.CountdownLabel(), "");

    EXPECT_EQ(WindowText(w), L"") << "no caption text";
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 600);
    EXPECT_EQ(client.bottom, 450);
    const LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0) << "fixed border, close box only";

    const std::map<Spot, std::wstring> expected = {
        {{408, 208, 185, 49}, L"Activer la\r\nTélémaintenance"},
        {{224, 384, 153, 57}, L"Quitter"},
        {{400, 297, 190, 48}, L"Désactiver la \r\nTélémaintenance"},
        {{32, 312, 121, 113}, L""},
        {{328, 96, 257, 65}, L""},
        {{300, 172, 285, 17}, L""}, // the channel's line, empty until a channel opens
        {{368, 376, 209, 17}, L""},
        {{280, 432, 313, 17}, L"Version : "},
        {{0, 89, 35, 13}, L"V 2.0"},
    };
    EXPECT_EQ(ChildTexts(w), expected);

    form.Show();
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_NEAR(r.left + r.right, GetSystemMetrics(SM_CXSCREEN), 1) << "centred on the primary screen";
    EXPECT_NEAR(r.top + r.bottom, GetSystemMetrics(SM_CYSCREEN), 1);
}

TEST(MainWindow, ShowsTheInstalledVersion) {
    TempDir dir;
    WriteFileBytes(dir.File("maint.ini"), "[global]\r\nversion=2.4.1 beta\r\n");
    TFlance_maintenance form(TestSettings(dir.Path()));
    form.Create();
    EXPECT_EQ(form.LocalVersion(), "2.4.1 beta");
    EXPECT_EQ(form.MessageLabel(), "Version : 2.4.1 beta");
}

TEST(MainWindow, F5ExtendsTheTimeWhateverWindowGetsTheKey) {
    TempDir dir;
    TFlance_maintenance form(TestSettings(dir.Path()));
    form.Create();
    form.Show();

    // A key pressed in the window itself, through its window procedure.
    PressKey(form.Handle(), VK_F5);
    EXPECT_TRUE(WaitUntil([&] { return form.TimeLimit() == 14400; })) << form.TimeLimit();

    // Keys meant for a window inside it, as the program's loop hands them over; Alt+F5 counts too.
    const HWND label = FindWindowExW(form.Handle(), nullptr, nullptr, L"Quitter");
    ASSERT_TRUE(label);
    struct Case {
        UINT message;
        WORD key;
        int32_t added;
    } cases[] = {
        {WM_KEYDOWN, VK_F5, 7200}, {WM_SYSKEYDOWN, VK_F5, 7200}, {WM_KEYUP, VK_F5, 0},
        {WM_KEYDOWN, VK_F4, 0},    {WM_KEYDOWN, VK_F7, 0},       {WM_KEYDOWN, 'A', 0},
    };
    for (const auto& c : cases) {
        const int32_t before = form.TimeLimit();
        MSG msg{label, c.message, c.key, 1, 0, {0, 0}};
        Window::PreTranslate(msg);
        EXPECT_EQ(form.TimeLimit() - before, c.added) << c.message << " " << c.key;
    }
    // Keys of other windows are not the main window's.
    const int32_t before = form.TimeLimit();
    MSG other{GetDesktopWindow(), WM_KEYDOWN, VK_F5, 1, 0, {0, 0}};
    Window::PreTranslate(other);
    EXPECT_EQ(form.TimeLimit(), before);
}

// The keyboard's way through the window, as the program's loop hands keys over: Tab visits the four
// commands in reading order and goes round, and F5 still acts with a command focused.
TEST(MainWindow, TabVisitsTheCommandsInReadingOrderAndF5StillActs) {
    TempDir dir;
    TFlance_maintenance form(TestSettings(dir.Path()));
    form.Create();
    form.Show();
    const HWND w = form.Handle();
    const HWND btgo = ChildAt(w, 408, 208), btstop = ChildAt(w, 400, 297), quitter = ChildAt(w, 224, 384),
               logo = ChildAt(w, 32, 312);
    const auto key = [&](WORD vk) {
        MSG msg{GetFocus() ? GetFocus() : w, WM_KEYDOWN, vk, 1, 0, {0, 0}};
        return Window::PreTranslate(msg);
    };
    std::vector<HWND> reached;
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(key(VK_TAB));
        reached.push_back(GetFocus());
    }
    EXPECT_EQ(reached, (std::vector<HWND>{btgo, btstop, quitter, logo, btgo}));
    // The logo shows no text: a screen reader says its own name; a command with a text says the text.
    const struct {
        HWND stop;
        const wchar_t* name;
    } spoken[] = {{logo, L"Site du fournisseur"}, {quitter, L"Quitter"}};
    for (const auto& s : spoken) {
        const auto* label = dynamic_cast<const Label*>(Window::FromHandle(s.stop));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->AccessibleName(), s.name);
    }

    const int32_t before = form.TimeLimit();
    EXPECT_FALSE(key(VK_F5)) << "F5 goes on to the focused command too";
    EXPECT_EQ(form.TimeLimit() - before, 7200);
    EXPECT_FALSE(key('A'));
    EXPECT_EQ(GetFocus(), btgo);
}

namespace {
// Refuses the creation of every label window of this thread, as a system out of resources would.
LRESULT CALLBACK RefuseLabels(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_CREATEWND) {
        const auto* create = reinterpret_cast<CBT_CREATEWNDW*>(lp)->lpcs;
        if (!IS_INTRESOURCE(create->lpszClass) && lstrcmpW(create->lpszClass, kLabelClass) == 0)
            return 1;
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}
} // namespace

TEST(MainWindow, AFailedCreationIsThrownOnceAndEndsNothing) {
    TempDir dir;
    TFlance_maintenance form(TestSettings(dir.Path()));
    TakeQuit();
    WindowAnswerer report(Widen(kApplicationTitle), [](HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); });
    const HHOOK hook = SetWindowsHookExW(WH_CBT, RefuseLabels, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(hook);
    std::string thrown;
    try {
        form.Create();
    } catch (const AppError& e) {
        thrown = e.what();
    }
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(thrown, "Impossible de créer la fenêtre du libellé Activer la\r\nTélémaintenance");
    EXPECT_EQ(form.Handle(), nullptr);
    EXPECT_FALSE(report.Answered()) << "reported by the caller only, not by the window as well";
    EXPECT_FALSE(TakeQuit()) << "a window that was never made does not end the program";
}

TEST(MainWindow, F5StopsAtTheLargestTimeLimit) {
    TempDir dir;
    AppSettings settings = TestSettings(dir.Path());
    settings.journalMaxBytes = 0; // no journal: each F5 would write a line to the disk
    TFlance_maintenance form(std::move(settings));
    form.Create();
    // The 298,261st extension would take the limit past the largest value a 32-bit limit can hold.
    for (int i = 0; i < 298'260; ++i)
        form.FormKeyDown(VK_F5);
    EXPECT_EQ(form.TimeLimit(), int64_t{298'261} * 7200);
    for (int i = 0; i < 5; ++i) {
        form.FormKeyDown(VK_F5);
        EXPECT_EQ(form.TimeLimit(), std::numeric_limits<int32_t>::max());
    }
}

TEST(MainWindow, TheGreyLinesLetThePointerThroughToQuitter) {
    TempDir dir;
    TFlance_maintenance form(TestSettings(dir.Path()));
    form.Create();
    form.Show();
    const HWND w = form.Handle();
    const HWND quitter = ChildAt(w, 224, 384);
    const HWND countdown = ChildAt(w, 368, 376);
    const HWND message = ChildAt(w, 280, 432);
    ASSERT_TRUE(quitter && countdown && message);
    // Where the system sends the pointer's messages, asked as it asks for a real pointer.
    const auto windowAt = [&](int x, int y) {
        POINT p{x, y};
        ClientToScreen(w, &p);
        return WindowFromPoint(p);
    };
    const struct {
        int x, y;
        HWND expected;
    } cases[] = {
        // The bottom strip of Quitter under laMsgError, its corners included.
        {280, 432, quitter},
        {330, 437, quitter},
        {376, 440, quitter},
        // Its top right corner under Countdown.
        {368, 384, quitter},
        {376, 393, quitter},
        // Beside Quitter, the grey lines cover only the picture: the pointer is the main window's there.
        {378, 437, w},
        {450, 445, w},
        {500, 380, w},
    };
    for (const auto& c : cases)
        EXPECT_EQ(windowAt(c.x, c.y), c.expected) << c.x << "," << c.y;
}

namespace {

// Another program with a window, to be the active application instead of the test's.
class OtherProgram {
public:
    OtherProgram() {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        std::wstring cmd = L"notepad.exe";
        if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return;
        process_.reset(pi.hProcess);
        CloseHandle(pi.hThread);
        WaitForInputIdle(pi.hProcess, 10000);
        WaitUntil([&] {
            EnumWindows(&Find, reinterpret_cast<LPARAM>(this));
            return window_ != nullptr;
        });
    }
    ~OtherProgram() {
        if (process_) {
            TerminateProcess(process_.get(), 0);
            WaitForSingleObject(process_.get(), 10000);
        }
    }
    HWND Window() const { return window_; }

private:
    static BOOL CALLBACK Find(HWND hwnd, LPARAM self) {
        auto* other = reinterpret_cast<OtherProgram*>(self);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid != GetProcessId(other->process_.get()) || !IsWindowVisible(hwnd))
            return TRUE;
        other->window_ = hwnd;
        return FALSE;
    }

    UniqueHandle process_;
    HWND window_ = nullptr;
};

} // namespace

TEST(MainWindow, QuitterLooksAtThePointerWhenTheProgramIsActivatedOrDeactivated) {
    // The pointer rests on Quitter and does not move: activating the program under it brings the hot look,
    // another program's activation takes it away.
    TempDir dir;
    TFlance_maintenance form(TestSettings(dir.Path()));
    form.Create();
    form.Show();
    const HWND quitter = ChildAt(form.Handle(), 224, 384);
    ASSERT_TRUE(quitter);
    OtherProgram other;
    ASSERT_TRUE(other.Window());
    // Clear of the main window, so that the pointer on Quitter stays on it.
    SetWindowPos(other.Window(), nullptr, 0, 0, 100, 60, SWP_NOZORDER | SWP_NOACTIVATE);

    constexpr COLORREF kHotBox = RGB(182, 189, 210);
    const auto activate = [](HWND window) {
        SetForegroundWindow(window);
        return WaitUntil([&] { return GetForegroundWindow() == window; });
    };
    const auto quitterIsHot = [&](bool hot) {
        // A corner of the box, away from the text and from the grey lines.
        return WaitUntil([&] { return (PixelOf(quitter, 2, 2) == kHotBox) == hot; }, std::chrono::seconds(3));
    };
    ASSERT_TRUE(activate(other.Window()));
    POINT corner{2, 2};
    ClientToScreen(quitter, &corner);
    SetCursorPos(corner.x, corner.y);
    EXPECT_TRUE(quitterIsHot(false)) << "another program is active";
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(activate(form.Handle()));
        EXPECT_TRUE(quitterIsHot(true)) << "activated under the pointer, round " << round;
        ASSERT_TRUE(activate(other.Window()));
        EXPECT_TRUE(quitterIsHot(false)) << "deactivated under the pointer, round " << round;
    }
}

// Every label of the window looks again at the pointer when the program is activated or deactivated: the
// three with a hot look take it where the pointer rests, and no other label is ever hot.
TEST(MainWindow, EveryLabelWithAHotLookLooksAgainAtThePointer) {
    TempDir dir;
    TFlance_maintenance form(TestSettings(dir.Path()));
    form.Create();
    form.Show();
    SetForegroundWindow(form.Handle());
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == form.Handle(); }));
    const std::set<std::pair<int, int>> hotLooks = {
        {224, 384}, {400, 297}, {32, 312}}; // quit, deactivate, logo
    std::map<std::pair<int, int>, const Label*> labels;
    for (HWND c = GetWindow(form.Handle(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        const auto* label = dynamic_cast<const Label*>(Window::FromHandle(c));
        ASSERT_NE(label, nullptr);
        RECT r;
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, form.Handle(), reinterpret_cast<POINT*>(&r), 2);
        labels[{r.left, r.top}] = label;
    }
    ASSERT_EQ(labels.size(), 9u);
    for (const auto& [spot, pointed] : labels) {
        SCOPED_TRACE(testing::Message() << "pointer on the label at " << spot.first << "," << spot.second);
        RECT r;
        GetWindowRect(pointed->Handle(), &r);
        const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        form.LookAgainAtPointer({centre, false});
        for (const auto& [where, label] : labels)
            EXPECT_EQ(label->Hot(), where == spot && hotLooks.contains(spot))
                << where.first << "," << where.second;
        form.LookAgainAtPointer({centre, true});
        EXPECT_FALSE(pointed->Hot()) << "the left button is down";
    }
}

// The main window and its message line, which is as wide as the layout makes it.
constexpr int kMessageWidth = 313;

class MessageLine : public ::testing::Test {
protected:
    void SetUp() override {
        form.Create();
        message = ChildAt(form.Handle(), 280, 432);
        ASSERT_TRUE(message);
        RECT line{};
        GetClientRect(message, &line);
        ASSERT_EQ(line.right, kMessageWidth);
    }

    TempDir dir;
    TFlance_maintenance form{TestSettings(dir.Path())};
    HWND message = nullptr;
};

TEST_F(MessageLine, EveryCataloguedLineFitsWhole) {
    // Every fixed line the update check can show, and the program's own reasons in their "Erreur" line
    // (the longest status has three digits, as every status has).
    std::vector<std::string> fixed(update_line::kFixed.begin(), update_line::kFixed.end());
    for (const char* reason : http_reason::kAll)
        fixed.push_back(update_line::HttpError(502, reason));
    fixed.push_back(update_line::HttpError(501, http_reason::UnsupportedScheme("https")));
    // The lines that carry versions, which the shop reads out to the support staff: with two numbers of
    // two digits, or three of one, as a vendor numbers releases.
    for (const auto& [inFile, announced] : {std::pair{"2.10", "2.11"}, std::pair{"2.1.3", "2.1.4"}}) {
        fixed.push_back(update_line::VersionMismatch(inFile, announced));
        fixed.push_back(update_line::BelowFloor(announced));
    }
    std::string widest;
    for (const std::string& text : fixed) {
        EXPECT_LE(TextWidthIn(message, Widen(text)), kMessageWidth) << text;
        if (TextWidthIn(message, Widen(text)) > TextWidthIn(message, Widen(widest)))
            widest = text;
    }
    std::printf("widest fixed line: %d of %d pixels, \"%s\"\n", TextWidthIn(message, Widen(widest)),
                static_cast<int>(kMessageWidth), widest.c_str());
}

TEST_F(MessageLine, ALongTextIsCutAndTheTooltipCarriesTheWhole) {
    // The longest version maint.ini can hold: the line shows its start and the tooltip the rest.
    const struct {
        std::string version;
        bool cut;
    } cases[] = {{"2.4.1", false}, {std::string(60, 'W'), true}, {std::string(2047, 'W'), true}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version.size());
        WriteVersion(dir.File("maint.ini"), c.version, PlainWait);
        form.FormCreate();
        const std::wstring whole = Widen("Version : " + c.version);
        EXPECT_EQ(form.MessageLabel(), "Version : " + c.version); // the window's text is the whole
        const std::wstring shown = form.MessageShown();
        EXPECT_LE(TextWidthIn(message, shown), kMessageWidth);
        if (!c.cut) {
            EXPECT_EQ(shown, whole);
            EXPECT_EQ(TipText(message), L"");
            continue;
        }
        ASSERT_GT(shown.size(), 13u);
        EXPECT_EQ(shown.substr(shown.size() - 3), L"...");
        EXPECT_EQ(shown.substr(0, shown.size() - 3), whole.substr(0, shown.size() - 3));
        // Only the tooltip's own limit cuts what it carries.
        const std::wstring tip = TipText(message);
        if (whole.size() <= kMaxTipChars)
            EXPECT_EQ(tip, whole);
        else
            EXPECT_EQ(tip, whole.substr(0, kMaxTipChars - 3) + L"...");
    }
}

TEST(MainWindow, QuitterClosesTheWindowAndEndsTheLoop) {
    TempDir dir;
    TFlance_maintenance form(TestSettings(dir.Path()));
    form.Create();
    form.Show();
    TakeQuit();
    form.QuitterClick();
    EXPECT_EQ(form.Handle(), nullptr);
    EXPECT_TRUE(TakeQuit());
}

TEST(MainWindow, LogoffAsksFormCloseQuery) {
    // With a server program running, FormCloseQuery asks; "Annuler" refuses the logoff, "OK" allows it.
    TempDir dir;
    ASSERT_TRUE(CopyFileTo(BuildDirectory() + "winvnc_standin.exe", dir.File("winvnc.exe")));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring cmd = L"\"" + Widen(dir.File("winvnc.exe")) + L"\"";
    ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               Widen(dir.Path()).c_str(), &si, &pi));
    const UniqueHandle process(pi.hProcess), thread(pi.hThread);
    Sleep(500);

    TFlance_maintenance form(TestSettings(dir.Path()));
    form.Create();
    form.Show();
    for (const bool confirm : {false, true}) {
        WindowAnswerer answerer(MessageBoxCaption(MsgKind::Error), [confirm](HWND box) {
            PostMessageW(box, WM_COMMAND, confirm ? IDOK : IDCANCEL, 0);
        });
        const LRESULT mayEnd = SendMessageW(form.Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
        EXPECT_TRUE(answerer.Answered()) << "the confirmation was asked";
        EXPECT_EQ(mayEnd != 0, confirm);
    }
    TerminateProcess(process.get(), 0);
    WaitForSingleObject(process.get(), 5000);
}
