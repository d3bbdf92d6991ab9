// The window base under Wine: its dispatch to the object's methods and the results it gives back, its guard
// (a failed handler is reported, a failed creation is thrown to the creator once), windows and dialogs
// alike; finding the object of a window, destroying it, the loops' offer of their messages.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/utf.h"
#include "report_caption.h"
#include "test_support.h"
#include "ui/message_pump.h"
#include "ui/window.h"
#include "win/window_class.h"
#include "win/window_text.h"

namespace {

constexpr wchar_t kProbeClass[] = L"TelemaintWindowTestProbe";
constexpr UINT_PTR kFailingTimer = 7;
constexpr WORD kFailingCommand = 9;
constexpr UINT kPreTranslationProbe = WM_APP + 7;

// A window that records what reaches its methods, and fails where a test asks it to.
class Probe : public Window {
public:
    bool failCreation = false;
    bool handleClose = false;     // OnClose answers itself rather than leave it to the system
    HBRUSH dialogBrush = nullptr; // WM_CTLCOLORDLG's answer when set
    UINT takenMessage = 0;        // PreTranslateMessage takes the loop's messages of this kind
    bool failPreTranslation = false;
    std::vector<std::string> seen;
    std::vector<HWND> preTranslated;             // the target windows of the loop's messages it was offered
    std::vector<std::string>* endings = nullptr; // where OnDestroy and OnNcDestroy also write, when set

    ~Probe() override { Destroy(); }

    void Create(bool asDialog = false, HWND owner = nullptr) {
        static const WindowClass windowClass(kProbeClass, &WindowProcedure, {.cursor = IDC_ARROW});
        if (asDialog)
            CreateDialogHandle(owner, L"Probe", WS_POPUP | WS_CAPTION, "Impossible de créer la sonde");
        else
            CreateHandle(windowClass, L"", WS_POPUP, RECT{0, 0, 100, 50}, owner,
                         "Impossible de créer la sonde");
    }

private:
    bool PreTranslateMessage(const MSG& msg) override {
        if (msg.message != takenMessage && msg.message != kPreTranslationProbe)
            return false;
        preTranslated.push_back(msg.hwnd);
        if (failPreTranslation)
            throw AppError("L'aperçu a échoué");
        return msg.message == takenMessage;
    }
    void OnCreate() override {
        seen.push_back("create");
        if (failCreation)
            throw AppError("La sonde refuse d'être créée");
    }
    void OnDestroy() override { Record("destroy"); }
    void OnNcDestroy() override { Record(Handle() ? "ncdestroy" : "ncdestroy without a window"); }
    void Record(const std::string& what) {
        seen.push_back(what);
        if (endings)
            endings->push_back(what);
    }
    LRESULT OnTimer(UINT_PTR id) override {
        seen.push_back("timer " + std::to_string(id));
        if (id == kFailingTimer)
            throw std::runtime_error("La minuterie a échoué");
        return 0;
    }
    LRESULT OnKeyDown(WORD key) override {
        seen.push_back("key " + std::to_string(key));
        return Default();
    }
    LRESULT OnCommand(WORD id, WORD) override {
        seen.push_back("command " + std::to_string(id));
        if (id == kFailingCommand)
            throw AppError("La commande a échoué");
        return 42;
    }
    LRESULT OnClose() override {
        seen.push_back("close");
        return handleClose ? 0 : Default();
    }
    LRESULT OnMessage(UINT msg, WPARAM, LPARAM) override {
        // A message sent from inside a handler: Default must still answer the outer one afterwards.
        if (msg == WM_SETTEXT)
            SendMessageW(Handle(), WM_GETTEXTLENGTH, 0, 0);
        if (msg == WM_CTLCOLORDLG && dialogBrush)
            return reinterpret_cast<LRESULT>(dialogBrush);
        if (msg == kPreTranslationProbe)
            seen.push_back("dispatched");
        return Default();
    }
};

// Dispatches what this thread's queue holds, through the program's own pump.
void PumpWaiting() {
    PumpMessagesUntil(nullptr, 0);
}

} // namespace

TEST(Window, DispatchesToTheObjectAndLeavesTheRestToTheDefaultProcedure) {
    Probe probe;
    probe.Create();
    const HWND w = probe.Handle();
    ASSERT_TRUE(w);
    EXPECT_EQ(Window::FromHandle(w), &probe);
    EXPECT_EQ(SendMessageW(w, WM_TIMER, 3, 0), 0);
    EXPECT_EQ(SendMessageW(w, WM_KEYDOWN, VK_F5, 0), 0);
    EXPECT_EQ(SendMessageW(w, WM_COMMAND, MAKEWPARAM(5, BN_CLICKED), 0), 42);
    // Handled by the default procedure, with a message nested inside it.
    EXPECT_TRUE(SendMessageW(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"texte")));
    EXPECT_EQ(WindowText(w), L"texte");
    EXPECT_EQ(probe.seen, (std::vector<std::string>{"create", "timer 3", "key 116", "command 5"}));

    DestroyWindow(w);
    EXPECT_EQ(probe.Handle(), nullptr) << "the object outlives its window";
    EXPECT_EQ(probe.seen.back(), "ncdestroy");
}

TEST(Window, AFailedHandlerIsReportedAndTheWindowGoesOn) {
    for (const bool asDialog : {false, true}) {
        SCOPED_TRACE(asDialog ? "dialog" : "window");
        Probe probe;
        probe.Create(asDialog);
        const HWND w = probe.Handle();
        ASSERT_TRUE(w);
        {
            WindowAnswerer report(ReportCaption(), [](HWND box) { ClickButton(box, IDOK); });
            EXPECT_EQ(SendMessageW(w, WM_TIMER, kFailingTimer, 0), 0);
            EXPECT_TRUE(report.Answered());
            EXPECT_NE(report.SeenText().find(L"La minuterie a échoué."), std::wstring::npos)
                << Narrow(report.SeenText());
        }
        {
            WindowAnswerer report(ReportCaption(), [](HWND box) { ClickButton(box, IDOK); });
            EXPECT_EQ(SendMessageW(w, WM_COMMAND, kFailingCommand, 0), 0) << "counts as handled";
            EXPECT_TRUE(report.Answered());
        }
        SendMessageW(w, WM_COMMAND, 5, 0);
        EXPECT_EQ(probe.seen.back(), "command 5") << "and goes on";
        EXPECT_EQ(probe.Handle(), w);
    }
}

TEST(Window, AFailedCreationIsThrownOnceAndLeavesNoWindow) {
    for (const bool asDialog : {false, true}) {
        SCOPED_TRACE(asDialog ? "dialog" : "window");
        Probe probe;
        probe.failCreation = true;
        WindowAnswerer report(ReportCaption(), [](HWND box) { ClickButton(box, IDOK); });
        std::string thrown;
        try {
            probe.Create(asDialog);
        } catch (const AppError& e) {
            thrown = e.what();
        }
        EXPECT_EQ(thrown, "La sonde refuse d'être créée");
        EXPECT_EQ(probe.Handle(), nullptr);
        EXPECT_EQ(asDialog ? FindWindowW(nullptr, L"Probe") : FindWindowW(kProbeClass, nullptr), nullptr);
        EXPECT_FALSE(report.Answered()) << "thrown to the creator, not reported as well";

        // Thrown once: the next creation does not find the old error.
        probe.failCreation = false;
        EXPECT_NO_THROW(probe.Create(asDialog));
        EXPECT_TRUE(probe.Handle());
    }
}

TEST(Window, AHandlersAnswerIsTheResultOfADialogMessageToo) {
    for (const bool asDialog : {false, true}) {
        SCOPED_TRACE(asDialog ? "dialog" : "window");
        Probe probe;
        probe.Create(asDialog);
        EXPECT_EQ(SendMessageW(probe.Handle(), WM_COMMAND, 5, 0), 42);
    }
    // The messages whose answer a dialog procedure returns itself, rather than "handled".
    Probe probe;
    probe.dialogBrush = GetSysColorBrush(COLOR_INFOBK);
    probe.Create(true);
    EXPECT_EQ(SendMessageW(probe.Handle(), WM_CTLCOLORDLG, 0, 0),
              reinterpret_cast<LRESULT>(probe.dialogBrush));
}

TEST(Window, ADialogMessageLeftToTheSystemGetsTheDialogManagersHandling) {
    // The dialog manager answers a close request it is left with by a command IDCANCEL; one the handler
    // answered itself is over.
    const struct {
        bool handleClose;
        std::vector<std::string> seen;
    } cases[] = {
        {true, {"create", "close"}},
        {false, {"create", "close", "command 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handleClose ? "handled" : "left to the system");
        Probe probe;
        probe.handleClose = c.handleClose;
        probe.Create(true);
        SendMessageW(probe.Handle(), WM_CLOSE, 0, 0);
        PumpWaiting();
        EXPECT_EQ(probe.seen, c.seen);
    }
}

namespace {
WNDPROC g_subclassed = nullptr;
LRESULT CALLBACK Subclass(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return CallWindowProcW(g_subclassed, hwnd, msg, wp, lp);
}
} // namespace

TEST(Window, FromHandleFindsTheObjectOfADialogAndOfASubclassedWindow) {
    Probe window, dialog;
    window.Create();
    dialog.Create(true);
    EXPECT_EQ(Window::FromHandle(window.Handle()), &window);
    EXPECT_EQ(Window::FromHandle(dialog.Handle()), &dialog);

    g_subclassed = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window.Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Subclass)));
    ASSERT_TRUE(g_subclassed);
    EXPECT_EQ(Window::FromHandle(window.Handle()), &window);
    EXPECT_EQ(SendMessageW(window.Handle(), WM_COMMAND, 5, 0), 42) << "the object still answers";
    SetWindowLongPtrW(window.Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_subclassed));

    // Not one of the program's windows, or no window.
    const HWND other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(other);
    EXPECT_EQ(Window::FromHandle(other), nullptr);
    EXPECT_EQ(Window::FromHandle(nullptr), nullptr);
    const HWND gone = window.Handle();
    window.Destroy();
    EXPECT_EQ(Window::FromHandle(gone), nullptr);
    DestroyWindow(other);
}

namespace {
// Leaves its window to the base's destructor.
class Forgetful : public Window {
public:
    explicit Forgetful(std::vector<std::string>& endings) : endings_(endings) {}
    void Create() { CreateHandle(Class(), L"", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, "Impossible"); }

private:
    static const WindowClass& Class() {
        static const WindowClass windowClass(L"TelemaintWindowTestForgetful", &WindowProcedure);
        return windowClass;
    }
    void OnDestroy() override { endings_.push_back("destroy"); }
    std::vector<std::string>& endings_;
};
} // namespace

TEST(Window, DestroyRunsTheHandlersWhileTheObjectIsWhole) {
    for (const bool asDialog : {false, true}) {
        SCOPED_TRACE(asDialog ? "dialog" : "window");
        std::vector<std::string> endings;
        HWND hwnd = nullptr;
        {
            Probe probe;
            probe.Create(asDialog);
            probe.endings = &endings;
            hwnd = probe.Handle();
            probe.Destroy();
            EXPECT_EQ(probe.Handle(), nullptr);
            EXPECT_FALSE(IsWindow(hwnd));
            EXPECT_EQ(endings, (std::vector<std::string>{"destroy", "ncdestroy"}));
            probe.Destroy(); // no window: nothing to do

            // Once more, from the destructor of a class that calls it there.
            probe.Create(asDialog);
            hwnd = probe.Handle();
            endings.clear();
        }
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_EQ(endings, (std::vector<std::string>{"destroy", "ncdestroy"}));
    }
    // A class that does not call it: the window goes all the same, without its handlers.
    std::vector<std::string> endings;
    HWND hwnd = nullptr;
    {
        Forgetful forgetful(endings);
        forgetful.Create();
        hwnd = forgetful.Handle();
        ASSERT_TRUE(hwnd);
    }
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_TRUE(endings.empty());
}

TEST(Window, TheLoopOffersAMessageToItsWindowThenToThoseAboveIt) {
    // A child inside a dialog, owned by a window: the loop's message for the child goes to the three.
    Probe owner, dialog;
    owner.Create();
    dialog.Create(true, owner.Handle());
    const HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, dialog.Handle(), nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    const HWND stranger = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                          GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(child && stranger);
    const auto offered = [&](HWND target) {
        owner.preTranslated.clear();
        dialog.preTranslated.clear();
        dialog.seen.clear();
        PostMessageW(target, kPreTranslationProbe, 0, 0);
        PumpWaiting();
    };
    using Targets = std::vector<HWND>;

    offered(child);
    EXPECT_EQ(dialog.preTranslated, Targets{child});
    EXPECT_EQ(owner.preTranslated, Targets{child}) << "the dialog's owner, above it";
    offered(dialog.Handle());
    EXPECT_EQ(dialog.preTranslated, Targets{dialog.Handle()});
    EXPECT_EQ(owner.preTranslated, Targets{dialog.Handle()});
    EXPECT_EQ(dialog.seen, std::vector<std::string>{"dispatched"}) << "offered, not taken: dispatched";
    offered(stranger);
    EXPECT_TRUE(dialog.preTranslated.empty() && owner.preTranslated.empty()) << "not theirs";

    // Taken: it goes no further, neither up nor to its window.
    dialog.takenMessage = kPreTranslationProbe;
    offered(dialog.Handle());
    EXPECT_EQ(dialog.preTranslated, Targets{dialog.Handle()});
    EXPECT_TRUE(owner.preTranslated.empty());
    EXPECT_TRUE(dialog.seen.empty());

    // An error is reported, and the message still reaches its window.
    dialog.takenMessage = 0;
    dialog.failPreTranslation = true;
    {
        WindowAnswerer report(ReportCaption(), [](HWND box) { ClickButton(box, IDOK); });
        offered(dialog.Handle());
        EXPECT_TRUE(WaitUntil([&] { return report.Answered(); }));
        EXPECT_NE(report.SeenText().find(L"L'aperçu a échoué."), std::wstring::npos)
            << Narrow(report.SeenText());
    }
    EXPECT_EQ(dialog.seen, std::vector<std::string>{"dispatched"});
    DestroyWindow(stranger);
}
