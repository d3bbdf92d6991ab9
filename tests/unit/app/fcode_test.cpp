// The code chooser dialog, run modally in the test process and answered from a second thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>

#include "app/fcode.h"
#include "core/errors.h"
#include "core/utf.h"
#include "app_test_support.h"
#include "win/win32_error.h"
#include "win/window_text.h"

namespace {
// The digit check comes first, so std::stoi can't throw and signs or spaces don't pass. "0999" and
// "9999" are both refused, which leaves 8999 valid codes.
bool IsFourDigitCode(const std::string& text) {
    if (text.size() != 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int value = std::stoi(text);
    return value >= 1000 && value <= 9998;
}

// Gives edges, not sizes, in the dialog's client coordinates: a control at 16 that is 209 wide has
// its right edge at 225.
RECT ChildPlace(HWND dialog, int id) {
    RECT r;
    HWND child = GetDlgItem(dialog, id);
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// A top-level window to own the dialog, as the main window does.
class Owner {
public:
    Owner() {
        // STATIC is a system class, so no window class has to be registered for the owner.
        hwnd_ = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    // Destroying an owner also destroys the windows it owns. The tests therefore declare the Owner
    // before the dialog, so that the dialog goes first.
    ~Owner() { DestroyWindow(hwnd_); }
    HWND get() const { return hwnd_; }

private:
    HWND hwnd_;
};
} // namespace

// Looks at the dialog as the constructor leaves it, without ShowModal: window, controls and first
// code must already be there.
TEST(CodeDialog, CreatedHiddenWithItsLayoutAndAFirstCode) {
    Owner owner;
    Tf_code dialog(owner.get());
    const HWND w = dialog.Handle();
    ASSERT_TRUE(w);
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_EQ(GetWindow(w, GW_OWNER), owner.get());
    EXPECT_EQ(WindowText(w), L"Choix Code");
    const LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
    // Compared with the whole value and not with zero, because WS_CAPTION is made of two bits and
    // one alone would not be a caption.
    for (LONG_PTR bit : {WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX})
        EXPECT_EQ(style & bit, bit) << std::hex << bit;
    // The controls' client area, whatever the frame; the outer size is what this system's frame adds to it.
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 236);
    EXPECT_EQ(client.bottom, 202);
    // `framed` starts as the expected client area, and AdjustWindowRectEx grows it by the frame
    // that these styles get here. Comparing sizes this way keeps the test independent of the
    // system's border widths.
    RECT outer, framed{0, 0, 236, 202};
    GetWindowRect(w, &outer);
    AdjustWindowRectEx(&framed, static_cast<DWORD>(style), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(w, GWL_EXSTYLE)));
    EXPECT_EQ(outer.left, 477);
    EXPECT_EQ(outer.top, 235);
    EXPECT_EQ(outer.right - outer.left, framed.right - framed.left);
    EXPECT_EQ(outer.bottom - outer.top, framed.bottom - framed.top);

    // Places are written as left, top, left + width, top + height. A null text marks the label,
    // whose random code is compared with CodeText further down.
    struct Control {
        int id;
        RECT place; // left, top, right, bottom
        const wchar_t* text;
    } controls[] = {
        {kCodeLabelId, {13, 2, 13 + 212, 2 + 56}, nullptr},
        {kCodeButtonId, {16, 64, 16 + 209, 64 + 65}, L"Code"},
        {kValiderButtonId, {16, 136, 16 + 209, 136 + 57}, L"Valider"},
    };
    for (const auto& c : controls) {
        const RECT r = ChildPlace(w, c.id);
        EXPECT_TRUE(EqualRect(&r, &c.place))
            << c.id << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        if (c.text) {
            EXPECT_EQ(WindowText(GetDlgItem(w, c.id)), c.text);
        }
    }
    // Tab order: "Valider" first, then "Code"; "Valider" is the default button.
    EXPECT_EQ(GetNextDlgTabItem(w, nullptr, FALSE), GetDlgItem(w, kValiderButtonId));
    EXPECT_EQ(GetNextDlgTabItem(w, GetDlgItem(w, kValiderButtonId), FALSE), GetDlgItem(w, kCodeButtonId));
    // The low word of the answer holds the id; the high word only says that there is a default
    // button.
    EXPECT_EQ(LOWORD(SendMessageW(w, DM_GETDEFID, 0, 0)), kValiderButtonId);

    EXPECT_TRUE(IsFourDigitCode(dialog.CodeText())) << dialog.CodeText();
    EXPECT_EQ(Narrow(WindowText(GetDlgItem(w, kCodeLabelId))), dialog.CodeText());
    EXPECT_FALSE(dialog.Validated());
}

// Covers both moments a draw can fail: in the constructor, where the error is thrown to the
// caller, and on a later click, where it is shown in a message box.
TEST(CodeDialog, AFailedRandomSourceLeavesNoWindowBehind) {
    constexpr long kFailure = static_cast<long>(0xC0000001); // STATUS_UNSUCCESSFUL
    Owner owner;
    std::atomic<bool> fail{true};
    // Captures `fail` by reference, so the same source can be switched between working and failing
    // while the dialog holds it.
    const Tf_code::RandomBytes source = [&](void* buffer, unsigned long size) -> long {
        if (fail)
            return kFailure;
        std::memset(buffer, 0x5A, size);
        return 0;
    };
    try {
        Tf_code dialog(owner.get(), source);
        ADD_FAILURE() << "no error from a failed random source";
    } catch (const NtStatusError& e) {
        EXPECT_EQ(e.Status(), kFailure);
        // The status is expected to be translated to its Win32 counterpart, ERROR_GEN_FAILURE, and
        // that system text follows the program's own sentence.
        EXPECT_EQ(std::string(e.what()),
                  "Impossible de tirer un code au hasard. " + SystemErrorText(ERROR_GEN_FAILURE))
            << "the system's reason for STATUS_UNSUCCESSFUL";
    }
    // A constructor that throws gets no destructor call, so the window has to be cleaned up on the
    // way out; a leftover would be found here by its caption.
    EXPECT_EQ(FindWindowW(nullptr, kCodeDialogCaption), nullptr);
    EXPECT_TRUE(IsWindowEnabled(owner.get()));

    // A source that fails only on a later draw: "Code" reports it and the code shown stays.
    fail = false;
    Tf_code dialog(owner.get(), source);
    const std::string first = dialog.CodeText();
    EXPECT_TRUE(IsFourDigitCode(first)) << first;
    fail = true;
    {
        // The error box blocks this thread inside the SendMessageW below, so the watcher has to be
        // running before the click is sent.
        WindowAnswerer report(L"Télémaintenance", [](HWND box) { ClickButton(box, IDOK); });
        // The same notification a real click produces: id and BN_CLICKED in wParam, the button's
        // handle in lParam. The call returns only when the box is closed, so the answer can be
        // checked right after it.
        SendMessageW(dialog.Handle(), WM_COMMAND, MAKEWPARAM(kCodeButtonId, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog.Handle(), kCodeButtonId)));
        EXPECT_TRUE(report.Answered());
        EXPECT_NE(report.SeenText().find(L"Impossible de tirer un code au hasard"), std::wstring::npos)
            << Narrow(report.SeenText());
    }
    EXPECT_EQ(dialog.CodeText(), first);
}

TEST(CodeDialog, DrawingAgainGivesFreshFourDigitCodes) {
    Tf_code dialog(nullptr);
    // Fifty draws form 1225 pairs, and evenly spread codes match in 1 of 8999, so about 0.14
    // repeats are expected. The limit below still passes with nine.
    std::set<std::string> codes;
    for (int i = 0; i < 50; ++i) {
        // Calls the click handler directly; no message loop or visible window is needed.
        dialog.bt_1Click();
        ASSERT_TRUE(IsFourDigitCode(dialog.CodeText())) << dialog.CodeText();
        codes.insert(dialog.CodeText());
    }
    // 50 draws from 8999 codes: a handful of repeats at most, never a stuck generator.
    EXPECT_GT(codes.size(), 40u);
}

TEST(CodeDialog, EnterConfirmsTheCodeShownWhileTheOwnerIsDisabled) {
    Owner owner;
    Tf_code dialog(owner.get());
    const std::string shown = dialog.CodeText();
    // Both flags start with the value that fails the test, so a callback that never ran can't pass
    // as a success. They are atomic because the watcher thread writes them.
    std::atomic<bool> ownerEnabledDuringRun{true};
    std::atomic<bool> focusOnValider{false};
    {
        // Runs on the watcher thread while ShowModal blocks the test thread. It only records what
        // it sees and leaves the checks to the test thread.
        WindowAnswerer enter(kCodeDialogCaption, [&](HWND w) {
            ownerEnabledDuringRun = IsWindowEnabled(owner.get()) != 0;
            GUITHREADINFO info{};
            info.cbSize = sizeof info;
            // The focus belongs to the dialog's thread, so GetFocus called from here would not
            // show it.
            GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &info);
            focusOnValider = info.hwndFocus == GetDlgItem(w, kValiderButtonId);
            PressKey(w, VK_RETURN);
        });
        // Returns only once the posted Enter has ended the modal run; without the watcher it would
        // wait for a user.
        dialog.ShowModal();
        EXPECT_TRUE(enter.Answered());
    }
    // The block above has ended, so the watcher is joined and its flags are final.
    EXPECT_FALSE(ownerEnabledDuringRun);
    EXPECT_TRUE(focusOnValider);
    EXPECT_TRUE(IsWindowEnabled(owner.get()));
    EXPECT_FALSE(IsWindowVisible(dialog.Handle()));
    EXPECT_TRUE(dialog.Validated());
    EXPECT_EQ(dialog.CodeText(), shown);
}

TEST(CodeDialog, EscDoesNothingAndEveryWayOfClosingConfirmsNoCode) {
    // Three routes to the same end: WM_CLOSE directly, SC_CLOSE as the system menu sends it, and
    // the Alt+F4 keystroke. For the last, bit 29 of lParam says that Alt is held, which the
    // default window procedure needs to turn F4 into a close.
    struct Way {
        const char* name;
        void (*close)(HWND);
    } ways[] = {
        {"close box", [](HWND w) { PostMessageW(w, WM_CLOSE, 0, 0); }},
        {"system menu", [](HWND w) { CloseBySystemMenu(w); }},
        {"Alt+F4", [](HWND w) { PostMessageW(w, WM_SYSKEYDOWN, VK_F4, 1 | (1 << 29)); }},
    };
    for (const auto& way : ways) {
        // Each way gets a new owner and dialog, so nothing left by the previous run can hide a
        // failure.
        Owner owner;
        Tf_code dialog(owner.get());
        std::atomic<bool> openAfterEsc{false};
        std::atomic<int> distinctCodes{0};
        {
            WindowAnswerer answer(kCodeDialogCaption, [&](HWND w) {
                PressKey(w, VK_ESCAPE);
                // PressKey only posts the key; the pause gives the dialog time to handle it, so
                // that still being open means something.
                Sleep(300);
                openAfterEsc = IsWindowVisible(w) != 0;
                std::set<std::wstring> codes{WindowText(GetDlgItem(w, kCodeLabelId))};
                for (int i = 0; i < 5; ++i) {
                    // Sent and not posted: the click has been handled when the call returns, so
                    // the label read next already shows the new code.
                    SendMessageW(GetDlgItem(w, kCodeButtonId), BM_CLICK, 0, 0);
                    codes.insert(WindowText(GetDlgItem(w, kCodeLabelId)));
                }
                distinctCodes = static_cast<int>(codes.size());
                // Must come last, since closing ends the modal run and the clicks above need it.
                way.close(w);
            });
            dialog.ShowModal();
            EXPECT_TRUE(answer.Answered()) << way.name;
        }
        EXPECT_TRUE(openAfterEsc) << way.name;
        // The first code and five draws give at most six different ones, so one chance repeat is
        // allowed.
        EXPECT_GE(distinctCodes, 5) << way.name; // "Code" drew new codes before closing
        EXPECT_FALSE(dialog.Validated()) << way.name;
        EXPECT_TRUE(IsFourDigitCode(dialog.CodeText())) << way.name;
        EXPECT_FALSE(IsWindowVisible(dialog.Handle())) << way.name;
        EXPECT_TRUE(IsWindowEnabled(owner.get())) << way.name;
    }
}

TEST(CodeDialog, QuitDuringTheRunEndsItAndReachesTheOuterLoop) {
    Owner owner;
    Tf_code dialog(owner.get());
    // Taken here because the lambda runs on the watcher thread, where the same call would name the
    // wrong thread.
    const DWORD thread = GetCurrentThreadId();
    {
        // WM_QUIT goes to the thread's queue and not to a window, so the modal loop itself meets
        // it. The 7 is an exit code to recognize afterwards.
        WindowAnswerer quit(kCodeDialogCaption, [&](HWND) { PostThreadMessageW(thread, WM_QUIT, 7, 0); });
        dialog.ShowModal();
    }
    EXPECT_FALSE(dialog.Validated());
    EXPECT_TRUE(IsWindowEnabled(owner.get()));
    MSG msg;
    // A modal loop that takes WM_QUIT has to post it again, or the program's main loop would never
    // end. The filter looks for that message alone, and its exit code must still be 7.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
}
