// The maintenance channel under Wine: the main window created in this process over a temporary directory,
// with copies of the stand-in server program.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <windows.h>

#include <bcrypt.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <stdexcept>
#include <vector>

#include "app/fcode.h"
#include "app/lance_maintenance.h"
#include "build_settings.h"
#include "core/channel_lines.h"
#include "core/utf.h"
#include "core/journal_text.h"
#include "maintenance/process_control.h"
#include "maintenance/server_process.h"
#include "app_test_support.h"
#include "win/journal_file.h"
#include "win/window_text.h"
#include "ui/message_box.h"
#include "win/system_libraries.h"
#include "win/unique_handle.h"
#include "win/win32_error.h"
#include "stand_in.h"

namespace {
using channel_line::kConnecting;
using channel_line::kLinked;
constexpr char kCloseQuestion[] = "La maintenance est toujours active\r\n Fermez quand même ?";
const std::string kCannotEnd = Win32ErrorText("Impossible d'arrêter winvnc :", ERROR_ACCESS_DENIED);

// Whether the thread's queue holds the WM_QUIT that ends the program; takes it out.
bool QuitPosted() {
    MSG msg;
    return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}
// The support server's address in the test builds: a loopback address, one per Windows test layer so
// that the two layers can run side by side.
const std::string kSupport = std::string(build_settings::kSupportHost) + ":5500";

// A listener of the test on the support server's address (port 5500) that takes and holds every
// connection until it goes: a support server that went away.
class SupportListener {
public:
    SupportListener() {
        WSADATA data;
        started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        const BOOL reuse = TRUE;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(5500);
        u_long nonBlocking = 1;
        if (inet_pton(AF_INET, build_settings::kSupportHost, &at.sin_addr) != 1 ||
            bind(listener_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
            listen(listener_, 8) != 0 || ioctlsocket(listener_, FIONBIO, &nonBlocking) != 0)
            throw std::runtime_error("cannot listen on " + kSupport);
    }
    ~SupportListener() {
        for (const SOCKET s : accepted_)
            closesocket(s);
        closesocket(listener_);
        if (started_)
            WSACleanup();
    }
    void TakeWaiting() {
        for (SOCKET s; (s = accept(listener_, nullptr, nullptr)) != INVALID_SOCKET;)
            accepted_.push_back(s);
    }
    size_t Taken() const { return accepted_.size(); }

private:
    bool started_ = false;
    SOCKET listener_ = INVALID_SOCKET;
    std::vector<SOCKET> accepted_;
};
} // namespace

class MaintenanceWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(IsProcessRunning("winvnc.exe"));
        Open(Settings());
    }
    // The window reads the time from the test's clock, which moves only when the test moves it.
    AppSettings Settings() {
        AppSettings s = TestSettings(dir_.Path());
        s.clock = [now = now_] { return now->load(); };
        return s;
    }
    // Hidden unless `show`: without a window manager, Wine waits some 2 s for one when a window that was
    // shown goes, so it is shown only where being the active window is the point.
    void Open(AppSettings settings, bool show = false) {
        window_.reset();
        window_ = std::make_unique<TFlance_maintenance>(std::move(settings));
        window_->Create();
        if (show)
            window_->Show();
    }
    void Advance(uint64_t ms) { *now_ += ms; }
    void TearDown() override {
        window_.reset();
        TerminateProcessesByName("winvnc.exe", {});
        EXPECT_TRUE(ServerGone());
        QuitPosted();
    }

    std::string ServerPath() const { return dir_.File("winvnc.exe"); }
    void PlaceServer() { ASSERT_TRUE(CopyFileTo(StandInExe(), ServerPath())); }
    // The stand-in the window starts takes these flags (see winvnc_standin.cpp), " -unendable" say.
    void PlaceServer(const std::string& flags) {
        PlaceServer();
        WriteFileBytes(ServerPath() + ".mode", flags);
    }
    // Ends an unendable stand-in that the window started, as its own account could.
    void StopUnendableServer() {
        WriteFileBytes(ServerPath() + ".stop", "");
        EXPECT_TRUE(ServerGone());
    }

    // Activates and confirms the code the dialog proposes with Enter; gives that code once the stand-in
    // has recorded its command line. With `driveTicks` the test stops the window's own timer and calls
    // Timer1Timer itself, so that counts are exact.
    std::string ActivateWithEnter(bool driveTicks = true) {
        DeleteFileW(Widen(ServerPath() + ".cmdline").c_str());
        std::string shown; // read once the answering thread has been joined
        {
            WindowAnswerer enter(kCodeDialogCaption, [&](HWND w) {
                shown = Narrow(WindowText(GetDlgItem(w, kCodeLabelId)));
                PressKey(w, VK_RETURN);
            });
            window_->btgoClick();
            EXPECT_TRUE(enter.Answered());
        }
        if (driveTicks)
            KillTimer(window_->Handle(), 1);
        EXPECT_TRUE(WaitUntil([&] { return !RecordOf(ServerPath()).empty(); }))
            << "the stand-in did not start";
        return shown;
    }
    // Ticks one second apart, none lost.
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) {
            Advance(1000);
            window_->Timer1Timer();
        }
    }
    // Ticks one second apart, and a tenth of a real one between them, until `done` or 60 real seconds;
    // `each` runs after each tick (the support's listener takes its connections).
    bool TickUntil(
        const std::function<bool()>& done, const std::function<void()>& each = [] {}) {
        for (int i = 0; i < 600; ++i) {
            Advance(1000);
            window_->Timer1Timer();
            each();
            if (done())
                return true;
            Sleep(100);
        }
        return false;
    }
    std::string ChannelTip() const { return Narrow(TipText(ChildAt(window_->Handle(), 300, 172))); }
    // The markers of open channels in the window's folder.
    std::vector<std::string> LeftMarkers() const {
        std::vector<std::string> names;
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW(Widen(dir_.File("journal.ouvert.*")).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return names;
        do
            names.push_back(Narrow(found.cFileName));
        while (FindNextFileW(search, &found));
        FindClose(search);
        return names;
    }
    // The end of the running maintenance as the journal writes it, read before and after `act`: the
    // minute may turn in between.
    std::pair<std::string, std::string> EndAround(const std::function<void()>& act) {
        const auto end = [&] {
            return MomentText(LocalTimeIn(), LocalTimeIn(window_->TimeLimit() - window_->Elapsed()));
        };
        const std::string before = end();
        act();
        return {before, end()};
    }
    void ExpectStopped() {
        EXPECT_EQ(window_->CountdownLabel(), "Maintenance stoppée");
        EXPECT_EQ(window_->CodeLabel(), "");
        EXPECT_FALSE(window_->TimerEnabled());
        EXPECT_EQ(window_->Elapsed(), 0);
    }

    TempDir dir_;
    // Far from zero, so that a countdown that forgot its start would show it.
    std::shared_ptr<std::atomic<uint64_t>> now_ = std::make_shared<std::atomic<uint64_t>>(987'654'321);
    std::unique_ptr<TFlance_maintenance> window_;
};

TEST_F(MaintenanceWindow, AnActivationThatCannotStartTheServerReportsItAndStaysStopped) {
    const std::string standIn = ReadFileBytes(StandInExe());
    const struct {
        const char* name;
        std::string file; // what lies at winvnc.exe's place; empty: nothing
        bool codeAsked;
        std::string box;
        bool timerFails = false;
    } cases[] = {
        {"no server program", "", false, "impossible de trouver winvnc"},
        {"a damaged or blocked server program", "ceci n'est pas un programme\r\n", true,
         Win32ErrorText("Impossible de lancer winvnc :", ERROR_BAD_EXE_FORMAT, ServerPath())},
        // A channel that would never close by itself.
        {"a countdown Windows cannot start", standIn, true,
         Win32ErrorText("Impossible de démarrer le compte à rebours :", ERROR_NOT_ENOUGH_QUOTA), true},
    };
    for (const auto& c : cases) {
        if (c.timerFails) {
            AppSettings settings = Settings();
            settings.startTimer = [](HWND, UINT_PTR, UINT) -> UINT_PTR {
                SetLastError(ERROR_NOT_ENOUGH_QUOTA);
                return 0;
            };
            Open(std::move(settings));
        }
        // What the code label shows while the box is open, read through Windows from the answering thread.
        const HWND codeLabel = ChildAt(window_->Handle(), 328, 96);
        ASSERT_TRUE(codeLabel);
        if (!c.file.empty())
            WriteFileBytes(ServerPath(), c.file);
        // Only where a dialog comes: a watcher that is never answered would wait on this thread's windows.
        std::optional<WindowAnswerer> enter;
        if (c.codeAsked)
            enter.emplace(kCodeDialogCaption, [](HWND w) { PressKey(w, VK_RETURN); });
        const HWND countdownLabel = ChildAt(window_->Handle(), 368, 376);
        std::atomic<bool> codeShownWithBox{true}, countingWithBox{true};
        WindowAnswerer ok(MessageBoxCaption(MsgKind::Error), [&](HWND w) {
            codeShownWithBox = !WindowText(codeLabel).empty();
            // The box is left open past a refresh of the countdown, whose ticks still come.
            Advance(10'000);
            Sleep(1500);
            countingWithBox = WindowText(countdownLabel).find(L"/") != std::wstring::npos;
            ClickButton(w, IDOK);
        });
        window_->btgoClick();
        if (c.codeAsked) {
            EXPECT_TRUE(enter->Answered()) << c.name;
        } else {
            EXPECT_EQ(window_->CodeDialog(), nullptr) << c.name; // no code was asked for
        }
        EXPECT_TRUE(ok.Answered()) << c.name;
        EXPECT_NE(ok.SeenText().find(Widen(c.box) + L"\n"), std::wstring::npos)
            << c.name << ": " << Narrow(ok.SeenText());
        EXPECT_FALSE(codeShownWithBox) << c.name << ": a code was shown for a server that never ran";
        EXPECT_FALSE(countingWithBox) << c.name << ": a countdown ran behind the box";
        ExpectStopped();
        EXPECT_FALSE(IsProcessRunning("winvnc.exe")) << c.name;
    }
}

TEST_F(MaintenanceWindow, ActivateCountCancelReactivateDeactivate) {
    Open(Settings(), true);
    PlaceServer();
    const std::string code = ActivateWithEnter();
    ASSERT_EQ(code.size(), 4u);
    // Byte for byte as the process got it: the shell writes the quoted path and a blank, then the
    // parameters, which begin with their own blank.
    EXPECT_EQ(RecordOf(ServerPath()),
              "\"" + ServerPath() + "\"  -id:" + code + " -autoreconnect -connect " + kSupport + " -run ");
    EXPECT_EQ(window_->CodeLabel(), "Code : " + code);
    EXPECT_EQ(window_->CountdownLabel(), "Maintenance démarrée");
    EXPECT_TRUE(window_->TimerEnabled());
    // Once the dialog has gone, keys (F5, F6) reach the main window again without a click.
    EXPECT_EQ(GetActiveWindow(), window_->Handle());

    Ticks(9);
    EXPECT_EQ(window_->CountdownLabel(), "Maintenance démarrée");
    Ticks(1);
    EXPECT_EQ(window_->CountdownLabel(), "0'10'' / 119'50''");
    Ticks(120);
    EXPECT_EQ(window_->CountdownLabel(), "2'10'' / 117'50''");

    // A new activation ends the running server first, even when its code dialog is then cancelled.
    {
        WindowAnswerer cancel(kCodeDialogCaption, [](HWND w) { CloseBySystemMenu(w); });
        window_->btgoClick();
        EXPECT_TRUE(cancel.Answered());
    }
    EXPECT_TRUE(ServerGone());
    ExpectStopped();

    const std::string second = ActivateWithEnter();
    EXPECT_EQ(window_->CodeLabel(), "Code : " + second);
    Ticks(25);
    window_->btstopClick();
    EXPECT_TRUE(ServerGone());
    ExpectStopped();
    window_->btstopClick(); // nothing to end: still a clean reset
    ExpectStopped();
}

TEST_F(MaintenanceWindow, ExpiryEndsTheServerAndTheProgramOnTick7201) {
    PlaceServer();
    ActivateWithEnter();
    Ticks(7200);
    EXPECT_EQ(window_->CountdownLabel(), "120'0'' / 0'0''");
    EXPECT_TRUE(window_->TimerEnabled());
    EXPECT_TRUE(IsProcessRunning("winvnc.exe"));
    ASSERT_TRUE(IsWindow(window_->Handle()));

    Ticks(1);
    EXPECT_FALSE(IsProcessRunning("winvnc.exe"));
    EXPECT_EQ(window_->Handle(), nullptr); // closed without a question
    EXPECT_FALSE(window_->TimerEnabled()) << "the timer ends with its window";
    EXPECT_TRUE(QuitPosted());
    // Activated, the channel's states as they came (no support server listens here), then the expiry.
    const std::vector<std::string> events = JournalEvents(dir_.Path());
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front().rfind("Télémaintenance activée : code ", 0), 0u) << events.front();
    EXPECT_EQ(events.back(), "Temps écoulé : télémaintenance arrêtée");
    EXPECT_TRUE(LeftMarkers().empty()) << "the channel's end is written: nothing left for the next start";
}

TEST_F(MaintenanceWindow, TheCountdownKeepsRealTimeWhenTicksAreLost) {
    PlaceServer();
    ActivateWithEnter();
    // Each step moves the clock, then one tick comes; ticks in between were lost.
    const struct {
        uint64_t advanceMs;
        int32_t elapsed;
        const char* shown;
    } steps[] = {
        {35'000, 35, "0'35'' / 119'25''"}, // 10, 20 and 30 were passed over: refreshed all the same
        {999, 35, "0'35'' / 119'25''"},    // whole seconds only
        {4'000, 39, "0'35'' / 119'25''"},  // no new multiple of ten
        {1, 40, "0'40'' / 119'20''"},
        {3'600'000, 3640, "60'40'' / 59'20''"}, // a computer asleep for an hour
        {3'560'000, 7200, "120'0'' / 0'0''"},
    };
    for (const auto& step : steps) {
        Advance(step.advanceMs);
        window_->Timer1Timer();
        EXPECT_EQ(window_->Elapsed(), step.elapsed) << step.shown;
        EXPECT_EQ(window_->CountdownLabel(), step.shown);
        EXPECT_TRUE(window_->TimerEnabled());
    }
    EXPECT_TRUE(IsProcessRunning("winvnc.exe"));
}

TEST_F(MaintenanceWindow, ExpiryComesWhenTheClockPassesTheLimitInOneJump) {
    PlaceServer();
    ActivateWithEnter();
    Ticks(12);
    Advance(7'200'000); // 7212 s since the start, with a single tick to tell
    window_->Timer1Timer();
    EXPECT_FALSE(IsProcessRunning("winvnc.exe"));
    EXPECT_EQ(window_->Handle(), nullptr);
    EXPECT_TRUE(QuitPosted());
}

TEST_F(MaintenanceWindow, AFailedRandomSourceIsReportedAndTheWindowGoesOn) {
    PlaceServer();
    auto fail = std::make_shared<std::atomic<bool>>(true);
    AppSettings settings = Settings();
    settings.codeRandom = [fail](void* buffer, unsigned long size) -> long {
        if (*fail)
            return static_cast<long>(0xC0000001); // STATUS_UNSUCCESSFUL
        return BCrypt().BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer), size,
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    };
    Open(std::move(settings));

    // A click on btgo, as the pointer gives it: the label runs the handler and reports what it throws.
    const HWND btgo = ChildAt(window_->Handle(), 408, 208);
    ASSERT_TRUE(btgo);
    {
        WindowAnswerer report(L"Télémaintenance", [](HWND box) { ClickButton(box, IDOK); });
        SendMessageW(btgo, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
        SendMessageW(btgo, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
        EXPECT_TRUE(report.Answered());
        EXPECT_NE(report.SeenText().find(L"Impossible de tirer un code au hasard"), std::wstring::npos)
            << Narrow(report.SeenText());
    }
    EXPECT_EQ(FindWindowW(nullptr, kCodeDialogCaption), nullptr) << "no dialog left behind";
    EXPECT_EQ(window_->CodeDialog(), nullptr);
    ExpectStopped();
    EXPECT_FALSE(IsProcessRunning("winvnc.exe"));
    EXPECT_TRUE(IsWindowEnabled(window_->Handle()));

    // The window goes on: with the source back, an activation runs as usual.
    *fail = false;
    const std::string code = ActivateWithEnter();
    EXPECT_EQ(window_->CodeLabel(), "Code : " + code);
    EXPECT_TRUE(window_->TimerEnabled());
}

TEST_F(MaintenanceWindow, TwoExtensionsBeforeActivatingTripleTheTime) {
    PlaceServer();
    window_->FormKeyDown(VK_F5);
    window_->FormKeyDown(VK_F5);
    ActivateWithEnter();
    Ticks(10);
    EXPECT_EQ(window_->CountdownLabel(), "0'10'' / 359'50''");
    Ticks(21600 - 10);
    EXPECT_NE(window_->Handle(), nullptr);
    Ticks(1);
    EXPECT_EQ(window_->Handle(), nullptr);
    EXPECT_TRUE(QuitPosted());
}

TEST_F(MaintenanceWindow, ClosingAsksOnlyWhileTheServerRunsAndLeavesItRunning) {
    PlaceServer();
    ActivateWithEnter();
    const HWND w = window_->Handle();

    struct Case {
        const char* name;
        UINT message;
        MsgAnswer answer;
        LRESULT result; // for the logoff query
        bool windowStays;
        bool serverLivesOn; // after the program's end, as the user chose
    } cases[] = {
        {"close, Annuler", WM_CLOSE, MsgAnswer::Cancel, 0, true, false},
        {"logoff, Annuler", WM_QUERYENDSESSION, MsgAnswer::Cancel, FALSE, true, false},
        {"logoff, OK", WM_QUERYENDSESSION, MsgAnswer::Ok, TRUE, true, true},
        {"close, OK", WM_CLOSE, MsgAnswer::Ok, 0, false, true},
    };
    for (const auto& c : cases) {
        WindowAnswerer box(MessageBoxCaption(MsgKind::Error),
                           [&](HWND b) { ClickButton(b, c.answer == MsgAnswer::Ok ? IDOK : IDCANCEL); });
        const LRESULT result = SendMessageW(w, c.message, 0, 0);
        EXPECT_TRUE(box.Answered()) << c.name;
        EXPECT_NE(box.SeenText().find(Widen(kCloseQuestion)), std::wstring::npos) << c.name;
        EXPECT_NE(box.SeenText().find(L"Annuler"), std::wstring::npos) << c.name;
        if (c.message == WM_QUERYENDSESSION) {
            EXPECT_EQ(result, c.result) << c.name;
        }
        EXPECT_EQ(IsWindow(w) != 0, c.windowStays) << c.name;
        EXPECT_EQ(window_->ServerLivesOn(), c.serverLivesOn) << c.name;
        if (c.message == WM_QUERYENDSESSION && c.answer == MsgAnswer::Ok) {
            SendMessageW(w, WM_ENDSESSION, FALSE, 0); // another program called the logoff off
            EXPECT_FALSE(window_->ServerLivesOn()) << c.name << ": the session went on";
        }
    }
    EXPECT_TRUE(QuitPosted());
    EXPECT_TRUE(IsProcessRunning("winvnc.exe")); // a confirmed close leaves the server running
    // Only the close that happened is written: not the logoff that another program called off.
    const std::vector<std::string> events = JournalEvents(dir_.Path());
    ASSERT_EQ(events.size(), 2u) << events.back();
    EXPECT_EQ(events[1], "Programme fermé, télémaintenance laissée active");
    EXPECT_TRUE(LeftMarkers().empty());
}

TEST_F(MaintenanceWindow, ClosingWithoutServerAsksNothingEvenWhileCounting) {
    PlaceServer();
    ActivateWithEnter();
    Ticks(30);
    TerminateProcessesByName("winvnc.exe", {}); // the server ended by itself
    ASSERT_TRUE(ServerGone());
    Ticks(10);
    EXPECT_EQ(window_->CountdownLabel(), "0'40'' / 119'20''"); // the count goes on
    EXPECT_EQ(window_->ChannelLabel(), channel_line::kServerEnded);

    WindowAnswerer unexpected(MessageBoxCaption(MsgKind::Error), [](HWND b) { ClickButton(b, IDCANCEL); });
    EXPECT_TRUE(window_->FormCloseQuery());
    SendMessageW(window_->Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(window_->Handle(), nullptr);
    EXPECT_FALSE(unexpected.Answered());
    EXPECT_TRUE(QuitPosted());
}

TEST_F(MaintenanceWindow, ExpiryWhileTheCloseQuestionIsOpenEndsEverything) {
    PlaceServer();
    ActivateWithEnter(false); // the window's own one-second timer runs
    Advance(7200'000);
    window_->Timer1Timer();
    ASSERT_EQ(window_->Elapsed(), 7200);

    // The time runs out while the question is open: the next real tick expires the maintenance. The box is
    // closed by hand only if that never happens.
    std::atomic<bool> boxSeen{false}, leftOpen{false};
    WindowAnswerer watch(MessageBoxCaption(MsgKind::Error), [&](HWND b) {
        boxSeen = true;
        Advance(1000);
        for (int i = 0; i < 200 && IsWindow(b); ++i)
            Sleep(100);
        if (IsWindow(b)) {
            leftOpen = true;
            ClickButton(b, IDCANCEL);
        }
    });
    SendMessageW(window_->Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(QuitPosted()); // before anything else pumps this thread's queue
    EXPECT_EQ(window_->Handle(), nullptr);
    EXPECT_FALSE(IsProcessRunning("winvnc.exe"));
    EXPECT_TRUE(WaitUntil([&] { return watch.Answered(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(boxSeen);
    EXPECT_FALSE(leftOpen);
}

TEST_F(MaintenanceWindow, ExpiryGivesUpOnItsOwnServerThatMayNotBeEndedAndAsks) {
    AppSettings settings = Settings();
    // A refusal is not waited out: with ten minutes to try, the question still comes at once.
    settings.expiryEndTimeoutMs = 600'000;
    Open(std::move(settings));
    PlaceServer(" -unendable"); // as an elevated server would be to the program
    ActivateWithEnter();
    Ticks(7200);

    WindowAnswerer box(MessageBoxCaption(MsgKind::Error), [](HWND b) { ClickButton(b, IDCANCEL); });
    const auto start = std::chrono::steady_clock::now();
    Ticks(1);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("expiry gave up after %.1f s\n", seconds);
    EXPECT_TRUE(box.Answered());
    EXPECT_NE(box.SeenText().find(Widen(kCloseQuestion)), std::wstring::npos);
    EXPECT_NE(window_->Handle(), nullptr); // "Annuler" keeps the window
    EXPECT_TRUE(IsProcessRunning("winvnc.exe"));
    // The window says the time is over, and why the channel is still open.
    EXPECT_EQ(window_->CountdownLabel(), "Temps écoulé");
    EXPECT_EQ(window_->CodeLabel(), "");
    EXPECT_EQ(window_->MessageLabel(), kCannotEnd);

    // The expiry goes on trying, tick after tick, without asking again; closing still asks.
    {
        WindowAnswerer again(MessageBoxCaption(MsgKind::Error), [](HWND b) { ClickButton(b, IDCANCEL); });
        Ticks(1);
        ASSERT_FALSE(again.Answered()) << "a box at a tick after the expiry"; // the next would wait for ever
        Ticks(2);
        EXPECT_TRUE(window_->TimerEnabled());
        SendMessageW(window_->Handle(), WM_CLOSE, 0, 0);
        EXPECT_TRUE(again.Answered());
        EXPECT_NE(again.SeenText().find(Widen(kCloseQuestion)), std::wstring::npos);
    }
    ASSERT_NE(window_->Handle(), nullptr);
    EXPECT_EQ(window_->CountdownLabel(), "Temps écoulé");

    StopUnendableServer();
    Ticks(1);
    EXPECT_EQ(window_->Handle(), nullptr) << "the expiry is over once the server is gone";
    EXPECT_TRUE(QuitPosted());
    const std::vector<std::string> events = JournalEvents(dir_.Path());
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 2], kCannotEnd);
    EXPECT_EQ(events.back(), "Temps écoulé : télémaintenance arrêtée") << "once it is over, not before";
}

TEST_F(MaintenanceWindow, ADeactivationThatCannotEndItsServerSaysSoAndShowsItOpen) {
    PlaceServer(" -unendable");
    const std::string code = ActivateWithEnter();
    Ticks(10);
    {
        WindowAnswerer box(MessageBoxCaption(MsgKind::Error), [](HWND b) { ClickButton(b, IDOK); });
        window_->btstopClick();
        EXPECT_TRUE(box.Answered());
        EXPECT_NE(box.SeenText().find(Widen(kCannotEnd) + L"\n"), std::wstring::npos)
            << Narrow(box.SeenText());
    }
    // The channel stays open, and the window says so.
    EXPECT_EQ(window_->CodeLabel(), "Code : " + code);
    EXPECT_EQ(window_->CountdownLabel(), "0'10'' / 119'50''");
    EXPECT_TRUE(window_->TimerEnabled());
    Ticks(10);
    EXPECT_EQ(window_->CountdownLabel(), "0'20'' / 119'40''") << "the countdown goes on";

    // An activation begins with the same deactivation, and goes no further.
    {
        WindowAnswerer box(MessageBoxCaption(MsgKind::Error), [](HWND b) { ClickButton(b, IDOK); });
        WindowAnswerer dialog(kCodeDialogCaption, [](HWND w) { CloseBySystemMenu(w); });
        window_->btgoClick();
        EXPECT_TRUE(box.Answered());
        EXPECT_NE(box.SeenText().find(Widen(kCannotEnd)), std::wstring::npos);
        EXPECT_FALSE(dialog.Answered()) << "a code was asked for beside a server that runs on";
    }
    EXPECT_EQ(window_->CodeLabel(), "Code : " + code);
    StopUnendableServer();
    window_->btstopClick();
    ExpectStopped();
}

// A VNC server run as a service, another account's or another session's: one this user cannot end and
// that the program did not start is no channel of the program's, and never stands in its way.
TEST_F(MaintenanceWindow, AServerTheProgramDidNotStartAndCannotEndNeverBlocksIt) {
    AppSettings settings = Settings();
    settings.expiryEndTimeoutMs = 5000;
    Open(std::move(settings));
    TempDir elsewhere;
    StandIn foreign(elsewhere, "winvnc.exe", " -unendable");
    PlaceServer();
    {
        WindowAnswerer unexpected(MessageBoxCaption(MsgKind::Error), [](HWND b) { ClickButton(b, IDOK); });
        const std::string code = ActivateWithEnter();
        EXPECT_EQ(window_->CodeLabel(), "Code : " + code) << "the activation went no further";
        Ticks(10);
        window_->btstopClick();
        ExpectStopped();
        EXPECT_TRUE(window_->FormCloseQuery()) << "closing would ask about a server that is not ours";
        EXPECT_FALSE(unexpected.Answered()) << Narrow(unexpected.SeenText());
    }
    EXPECT_TRUE(WaitUntil([&] { return !IsServerRunning("winvnc.exe", {}); }))
        << "our server outlived the deactivation";
    EXPECT_FALSE(foreign.Ended());

    // The expiry ends ours and closes at once, without waiting on the other.
    ActivateWithEnter();
    Ticks(7200);
    const auto start = std::chrono::steady_clock::now();
    Ticks(1);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(window_->Handle(), nullptr) << "closed without a question";
    EXPECT_LT(seconds, 2.0) << "the expiry waited on a server that is not ours";
    EXPECT_TRUE(QuitPosted());
    EXPECT_FALSE(foreign.Ended());
}

TEST_F(MaintenanceWindow, AServerOutsideTheProgramsJobIsSaidInTheMessageLine) {
    AppSettings settings = Settings();
    // Windows refuses to start it without elevation: the shell starts it, outside the job.
    settings.createProcess = &AsksForElevation;
    Open(std::move(settings));
    PlaceServer();
    const std::string code = ActivateWithEnter();
    EXPECT_EQ(window_->CodeLabel(), "Code : " + code); // the channel runs
    EXPECT_EQ(window_->MessageLabel(), "winvnc ne s'arrêtera pas avec ce programme");
    const HWND line = ChildAt(window_->Handle(), 280, 432);
    ASSERT_TRUE(line);
    const std::string tip = Narrow(TipText(line));
    const std::string why =
        Win32ErrorText("winvnc n'a pas pu être rattaché à ce programme :", kErrorElevationRequired);
    EXPECT_EQ(tip.rfind(why, 0), 0u) << tip;

    window_->btstopClick();
    EXPECT_TRUE(ServerGone());
    EXPECT_EQ(window_->MessageLabel(), "Version : ") << "once the server is gone, the line says it no more";
}

TEST_F(MaintenanceWindow, TheChannelSaysWhetherTheSupportStaffCanComeIn) {
    EXPECT_EQ(window_->ChannelLabel(), "") << "no channel, nothing said of one";
    PlaceServer();
    auto support = std::make_unique<SupportListener>();
    const auto take = [&] {
        if (support)
            support->TakeWaiting();
    };
    ActivateWithEnter();
    EXPECT_EQ(window_->ChannelLabel(), kConnecting);
    EXPECT_TRUE(TickUntil([&] { return window_->ChannelLabel() == kLinked; }, take))
        << window_->ChannelLabel();
    EXPECT_GE(support->Taken(), 1u);

    support.reset(); // the support server goes away: the server tries again
    EXPECT_TRUE(TickUntil([&] { return window_->ChannelLabel() == kConnecting; })) << window_->ChannelLabel();
    // 30 s after the drop with no connection, the program looks at the port itself and says why.
    Advance(28'000);
    window_->Timer1Timer();
    EXPECT_EQ(window_->ChannelLabel(), kConnecting) << "unreachable before its time";
    EXPECT_TRUE(TickUntil([&] { return window_->ChannelLabel() != kConnecting; })) << window_->ChannelLabel();
    EXPECT_EQ(window_->ChannelLabel(), "Support injoignable : connexion refusée");
    EXPECT_NE(ChannelTip().find(std::string(build_settings::kSupportHost) + ", port 5500"), std::string::npos)
        << ChannelTip();

    support = std::make_unique<SupportListener>();
    EXPECT_TRUE(TickUntil([&] { return window_->ChannelLabel() == kLinked; }, take))
        << window_->ChannelLabel();
    window_->btstopClick();
    EXPECT_EQ(window_->ChannelLabel(), "");
}

// It is the server's connection that counts: while the server never connects, the window never says the
// support can come in, though the support server answers (the program's own look connects to it).
TEST_F(MaintenanceWindow, AServerThatNeverConnectsIsNeverShownLinked) {
    PlaceServer(" -noconnect");
    SupportListener support;
    ActivateWithEnter();
    bool linked = false;
    const auto watch = [&] {
        support.TakeWaiting();
        linked = linked || window_->ChannelLabel() == kLinked;
    };
    EXPECT_TRUE(TickUntil([&] { return window_->ChannelLabel() != kConnecting; }, watch))
        << window_->ChannelLabel();
    EXPECT_EQ(window_->ChannelLabel(), "Support injoignable : winvnc ne s'y connecte pas");
    EXPECT_GE(support.Taken(), 1u) << "the program's own look did not reach the support server";
    for (int i = 0; i < 5; ++i) {
        Sleep(200);
        window_->Timer1Timer();
        watch();
    }
    EXPECT_FALSE(linked);
}

TEST_F(MaintenanceWindow, AServerThatEndsByItselfIsSaidAndTheChannelCountsOn) {
    PlaceServer(" -exit:1");
    ActivateWithEnter();
    EXPECT_TRUE(TickUntil([&] { return window_->ChannelLabel() == channel_line::kServerEnded; }))
        << window_->ChannelLabel();
    EXPECT_TRUE(window_->TimerEnabled());
    WindowAnswerer unexpected(MessageBoxCaption(MsgKind::Error), [](HWND b) { ClickButton(b, IDCANCEL); });
    EXPECT_TRUE(window_->FormCloseQuery());
    window_->btstopClick();
    ExpectStopped();
    EXPECT_EQ(window_->ChannelLabel(), "");
    EXPECT_FALSE(unexpected.Answered());
}

TEST_F(MaintenanceWindow, ASupportServerWhoseNameIsUnknownIsSaid) {
    AppSettings settings = Settings();
    settings.supportHost = "support.telemaintenance.invalid"; // a name no name server knows
    Open(std::move(settings));
    PlaceServer(" -noconnect");
    ActivateWithEnter();
    Advance(30'000);
    EXPECT_TRUE(TickUntil([&] { return window_->ChannelLabel() != kConnecting; })) << window_->ChannelLabel();
    // Without a name server (a closed network), the lookup fails as one that does not answer.
    const std::string said = window_->ChannelLabel();
    EXPECT_TRUE(said == "Support injoignable : nom du serveur inconnu" ||
                said == "Support injoignable : serveur de noms sans réponse")
        << said;
    EXPECT_NE(ChannelTip().find("support.telemaintenance.invalid, port 5500"), std::string::npos)
        << ChannelTip();
}

// The shop's record of a channel, in the order it happened, with the code and the planned end.
TEST_F(MaintenanceWindow, TheJournalWritesASessionInOrder) {
    PlaceServer();
    SupportListener support;
    std::string code;
    const auto [openedBefore, openedAfter] = EndAround([&] { code = ActivateWithEnter(); });
    EXPECT_EQ(LeftMarkers().size(), 1u) << "a channel open: its marker is held";
    EXPECT_TRUE(TickUntil([&] { return window_->ChannelLabel() == kLinked; }, [&] { support.TakeWaiting(); }));
    Ticks(3); // no change: nothing more is written
    const auto [extendedBefore, extendedAfter] = EndAround([&] { window_->FormKeyDown(VK_F5); });
    window_->btstopClick();
    window_->FormKeyDown(VK_F5); // no channel: the length of the next one

    const std::vector<std::string> events = JournalEvents(dir_.Path());
    ASSERT_EQ(events.size(), 5u);
    const std::string opened = "Télémaintenance activée : code " + code + ", fin prévue à ";
    EXPECT_TRUE(events[0] == opened + openedBefore || events[0] == opened + openedAfter) << events[0];
    EXPECT_EQ(events[1], kLinked);
    EXPECT_TRUE(events[2] == "Temps prolongé : fin prévue à " + extendedBefore ||
                events[2] == "Temps prolongé : fin prévue à " + extendedAfter)
        << events[2];
    EXPECT_EQ(events[3], "Télémaintenance désactivée");
    EXPECT_EQ(events[4], "Temps prolongé : la prochaine télémaintenance durera 360 minutes");
    EXPECT_TRUE(LeftMarkers().empty());

    // A deactivation with no channel open writes nothing.
    window_->btstopClick();
    EXPECT_EQ(JournalEvents(dir_.Path()).size(), 5u);
}

// A program that ended during a channel without writing its end (killed, a power cut) left its marker:
// the next start writes that the end was not recorded, once.
TEST_F(MaintenanceWindow, AChannelAnEarlierRunLeftOpenIsNotedAtTheNextStart) {
    const LocalTime opened = LocalTimeIn(-60);
    WriteFileBytes(dir_.File("journal.ouvert.4242"), JournalStamp(opened));
    WriteFileBytes(dir_.File("journal.ouvert.4243"), JournalStamp(LocalTime{2026, 1, 2, 9, 5, 0, 60}));
    Open(Settings());
    std::vector<std::string> events = JournalEvents(dir_.Path());
    std::sort(events.begin(), events.end());
    ASSERT_EQ(events.size(), 2u);
    const std::string unrecorded = "Fin non enregistrée : le programme s'est arrêté pendant la télémaintenance ouverte ";
    EXPECT_EQ(events[0], unrecorded + "le 2026-01-02 à 09:05");
    EXPECT_EQ(events[1], unrecorded + "à " + MomentText(opened, opened));
    EXPECT_TRUE(LeftMarkers().empty());
    Open(Settings());
    EXPECT_EQ(JournalEvents(dir_.Path()).size(), 2u) << "noted once";
}

// A journal that cannot be written stops nothing: the channel opens and closes, the window says once why
// the journal is not written, and the file stays as it was.
TEST_F(MaintenanceWindow, AJournalThatCannotBeWrittenStopsNoCommand) {
    WriteFileBytes(dir_.File("journal.txt"), std::string(kJournalMark) + "2026-12-18 10:02:13 +01:00 avant\r\n");
    const std::string before = ReadFileBytes(dir_.File("journal.txt"));
    // Held by another program that shares no writing (an editor, a scanner).
    const UniqueFile held(CreateFileW(Widen(dir_.File("journal.txt")).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    PlaceServer();
    const std::string code = ActivateWithEnter();
    EXPECT_EQ(window_->CodeLabel(), "Code : " + code) << "the channel opened";
    const std::string said = Win32ErrorText("Journal non écrit :", ERROR_SHARING_VIOLATION);
    EXPECT_EQ(window_->MessageLabel(), said);

    // Said once: a later failure leaves the line to what it shows now (an update check's outcome).
    window_->CheckForUpdate();
    const std::string checked = window_->MessageLabel();
    EXPECT_NE(checked, said);
    window_->FormKeyDown(VK_F5);
    const int32_t extended = window_->TimeLimit();
    window_->btstopClick();
    ExpectStopped();
    EXPECT_EQ(extended, 2 * 7200) << "F5 went through";
    EXPECT_EQ(window_->MessageLabel(), checked);
    EXPECT_EQ(ReadFileBytes(dir_.File("journal.txt")), before);
}

// The context menu, from the keyboard as from the mouse, and never under a modal window.
TEST_F(MaintenanceWindow, TheContextMenuCopiesTheStateForTheSupportStaff) {
    Open(Settings(), true);
    const HWND w = window_->Handle();
    // Chooses the menu's second command, "Copier l'état", as the keyboard does, once the menu is open;
    // gives the menu's commands as a screen reader reads them (the menu's own items).
    const auto chooseCopy = [&](const std::function<void()>& open) {
        std::vector<std::wstring> items;
        std::atomic<bool> seen{false};
        TestThread chooser([&] {
            for (int i = 0; i < 300 && !seen; ++i, Sleep(20)) {
                const HWND menu = FindWindowW(L"#32768", nullptr);
                if (!menu || !IsWindowVisible(menu))
                    continue;
                const auto hmenu = reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0));
                for (int k = 0; hmenu && k < GetMenuItemCount(hmenu); ++k) {
                    wchar_t text[64] = {};
                    GetMenuStringW(hmenu, static_cast<UINT>(k), text, 64, MF_BYPOSITION);
                    items.push_back(text);
                }
                seen = true;
                PostMessageW(w, WM_KEYDOWN, VK_DOWN, 0);
                PostMessageW(w, WM_KEYDOWN, VK_DOWN, 0);
                PostMessageW(w, WM_KEYDOWN, VK_RETURN, 0);
            }
        });
        open();
        chooser.Join();
        return items;
    };
    const auto clipboard = [] {
        std::string text;
        if (OpenClipboard(nullptr)) {
            if (const HANDLE data = GetClipboardData(CF_UNICODETEXT))
                if (const auto* at = static_cast<const wchar_t*>(GlobalLock(data))) {
                    text = Narrow(at);
                    GlobalUnlock(data);
                }
            CloseClipboard();
        }
        return text;
    };
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(computer, &size));
    const std::string head = "Télémaintenance " + std::string(build_settings::kVersion) + ", poste " + Narrow(computer) + " : ";

    // The menu key, through the window's own loop step, as the keyboard gives it.
    const std::vector<std::wstring> items = chooseCopy([&] {
        MSG key{w, WM_KEYDOWN, VK_APPS, 0, 0, {}};
        EXPECT_TRUE(Window::PreTranslate(key)) << "the menu key goes no further";
    });
    EXPECT_EQ(items, (std::vector<std::wstring>{L"Ouvrir le journal", L"Copier l'état"}));
    EXPECT_EQ(clipboard(), head + "aucune télémaintenance active");

    PlaceServer(" -noconnect");
    const std::string code = ActivateWithEnter();
    Ticks(130);
    // A right click (the system's WM_CONTEXTMENU at the pointer).
    chooseCopy([&] { SendMessageW(w, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(w), MAKELPARAM(300, 300)); });
    ASSERT_NE(window_->ChannelLabel(), "");
    EXPECT_EQ(clipboard(), head + "Code : " + code + ", " + window_->ChannelLabel() + ", temps restant 117'50''");

    // Under the code dialog the window takes no input: no menu comes, however it is asked for.
    bool menuShown = false;
    {
        WindowAnswerer dialog(kCodeDialogCaption, [&](HWND d) {
            PostMessageW(w, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(w), MAKELPARAM(-1, -1));
            PostMessageW(w, WM_KEYDOWN, VK_APPS, 0);
            Sleep(500);
            const HWND menu = FindWindowW(L"#32768", nullptr);
            menuShown = menu && IsWindowVisible(menu);
            if (menuShown)
                PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
            CloseBySystemMenu(d);
        });
        window_->btgoClick();
        EXPECT_TRUE(dialog.Answered());
    }
    EXPECT_FALSE(menuShown);
}
