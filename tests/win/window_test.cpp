// The window base under Wine: its dispatch to the object's methods, its guard (a failed handler is
// reported, a failed creation is thrown to the creator once), windows and dialogs alike; and the window
// class it registers.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "core/errors.h"
#include "core/utf.h"
#include "test_support.h"
#include "ui/window.h"
#include "win/win32_error.h"
#include "win/window_class.h"
#include "win/window_text.h"

namespace {

constexpr wchar_t kProbeClass[] = L"TelemaintWindowTestProbe";
constexpr UINT_PTR kFailingTimer = 7;
constexpr WORD kFailingCommand = 9;

// A window that records what reaches its methods, and fails where a test asks it to.
class Probe : public Window {
public:
    bool failCreation = false;
    std::vector<std::string> seen;

    void Create(bool asDialog = false) {
        static const WindowClass windowClass(kProbeClass, &WindowProcedure, {.cursor = IDC_ARROW});
        if (asDialog)
            CreateDialogHandle(nullptr, L"Probe", WS_POPUP | WS_CAPTION, "Impossible de créer la sonde");
        else
            CreateHandle(windowClass, L"", WS_POPUP, RECT{0, 0, 100, 50}, nullptr,
                         "Impossible de créer la sonde");
    }

private:
    void OnCreate() override {
        seen.push_back("create");
        if (failCreation)
            throw AppError("La sonde refuse d'être créée");
    }
    void OnDestroy() override { seen.push_back("destroy"); }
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
    LRESULT OnMessage(UINT msg, WPARAM, LPARAM) override {
        // A message sent from inside a handler: Default must still answer the outer one afterwards.
        if (msg == WM_SETTEXT)
            SendMessageW(hwnd_, WM_GETTEXTLENGTH, 0, 0);
        return Default();
    }
};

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
    EXPECT_EQ(probe.seen.back(), "destroy");
}

TEST(Window, AFailedHandlerIsReportedAndTheWindowGoesOn) {
    for (const bool asDialog : {false, true}) {
        SCOPED_TRACE(asDialog ? "dialog" : "window");
        Probe probe;
        probe.Create(asDialog);
        const HWND w = probe.Handle();
        ASSERT_TRUE(w);
        {
            WindowAnswerer report(Widen(kApplicationTitle), [](HWND box) { ClickButton(box, IDOK); });
            EXPECT_EQ(SendMessageW(w, WM_TIMER, kFailingTimer, 0), 0);
            EXPECT_TRUE(report.Answered());
            EXPECT_NE(report.SeenText().find(L"La minuterie a échoué."), std::wstring::npos)
                << Narrow(report.SeenText());
        }
        {
            WindowAnswerer report(Widen(kApplicationTitle), [](HWND box) { ClickButton(box, IDOK); });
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
        WindowAnswerer report(Widen(kApplicationTitle), [](HWND box) { ClickButton(box, IDOK); });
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

TEST(WindowClass, RegistersForItsLifetimeAndNamesARefusal) {
    constexpr wchar_t name[] = L"TelemaintWindowTestClass";
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    {
        const WindowClass registered(name, &DefWindowProcW, {.cursor = IDC_ARROW});
        ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), name, &info));
        EXPECT_EQ(info.hCursor, LoadCursorW(nullptr, IDC_ARROW));
        EXPECT_EQ(info.hIcon, nullptr) << "no icon asked for";
        try {
            const WindowClass twice(name, &DefWindowProcW);
            ADD_FAILURE() << "a class registered twice";
        } catch (const Win32Error& e) {
            EXPECT_EQ(e.Code(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
            EXPECT_EQ(std::string(e.what()).rfind(
                          "Impossible d'enregistrer la classe de fenêtre TelemaintWindowTestClass. ", 0),
                      0u)
                << e.what();
        }
    }
    EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), name, &info)) << "unregistered with the object";
}
