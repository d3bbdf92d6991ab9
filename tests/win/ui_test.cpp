// The shared Windows pieces under Wine: the version file, the application directory, the program's own
// message box and the default error report.
#include <gtest/gtest.h>

#include <string>

#include "app/app_settings.h"
#include "core/app_dir.h"
#include "core/errors.h"
#include "core/utf.h"
#include "test_support.h"
#include "ui/error_report.h"
#include "ui/label.h"
#include "ui/message_box.h"
#include "update/version_file.h"
#include "win/app_paths.h"

// ---------------------------------------------------------------- version file

TEST(VersionFile, ReadsGlobalVersionOrEmpty) {
    struct Case {
        const char* name;
        const char* content; // null: no file
        const char* version;
    } cases[] = {
        {"missing file", nullptr, ""},
        {"no GLOBAL section", "[OTHER]\r\nVERSION=9\r\n", ""},
        {"GLOBAL without VERSION", "[GLOBAL]\r\nVERSIONS=9\r\nOTHER=1\r\n", ""},
        {"empty value", "[GLOBAL]\r\nVERSION=\r\n", ""},
        {"plain", "[GLOBAL]\r\nVERSION=2.0.1\r\n", "2.0.1"},
        {"lower-case section and key", "[global]\r\nversion=1.5b\r\n", "1.5b"},
        {"other sections around, case kept",
         "[A]\r\nVERSION=x\r\n[GLOBAL]\r\nKEY=1\r\nVERSION=Beta 3\r\n[B]\r\n", "Beta 3"},
        {"no final line break", "[GLOBAL]\nVERSION=7", "7"},
    };
    for (const auto& c : cases) {
        // A fresh directory for each case keeps a file written by an earlier one from being read,
        // above all where the case wants no file at all.
        TempDir dir;
        const std::string path = dir.File("maint.ini");
        if (c.content)
            WriteFileBytes(path, c.content);
        EXPECT_EQ(ReadVersion(path), c.version) << c.name;
    }
}

TEST(VersionFile, ReadsAtMost2047Characters) {
    TempDir dir;
    WriteFileBytes(dir.File("maint.ini"), "[GLOBAL]\r\nVERSION=" + std::string(3000, 'v') + "\r\n");
    // The value is cut without an error: of the 3000 characters written, the first 2047 come back
    // and the other 953 are dropped.
    EXPECT_EQ(ReadVersion(dir.File("maint.ini")), std::string(2047, 'v'));
}

TEST(VersionFile, WriteCreatesTheFileOrKeepsEveryOtherLine) {
    TempDir dir;
    const std::string fresh = dir.File("maint.ini");
    // Nothing has been created under this name yet, so the write has to make both the file and its
    // section.
    WriteVersion(fresh, "3.0");
    EXPECT_EQ(ReadVersion(fresh), "3.0");

    const std::string existing = dir.File("maintUpd.ini");
    // GLOBAL stands between two other sections and holds a second key, so lines before, inside and
    // after it are all at stake.
    WriteFileBytes(existing, "[OTHER]\r\nA=1\r\n[GLOBAL]\r\nKEY=x\r\nVERSION=1.0\r\n[LAST]\r\nB=2\r\n");
    WriteVersion(existing, "1.1");
    EXPECT_EQ(ReadVersion(existing), "1.1");
    const std::string bytes = ReadFileBytes(existing);
    for (const char* kept : {"[OTHER]", "A=1", "KEY=x", "[LAST]", "B=2"})
        EXPECT_NE(bytes.find(kept), std::string::npos) << kept << " in\n" << bytes;
    // The old value must be replaced, not left beside a new line. None of the other lines contains
    // "1.0", so finding it would mean that the old one stayed.
    EXPECT_EQ(bytes.find("1.0"), std::string::npos) << bytes;
}

TEST(VersionFile, RefusedWriteRaisesWithThePath) {
    // (A read-only file is no refusal here: the tests run as root, whom Unix permissions do not stop.)
    TempDir dir;
    const std::string inMissingFolder = dir.File("missing\\maint.ini");
    const std::string aFolder = dir.File("maint.ini");
    // A directory takes the name of the version file, so no file can be opened for writing there.
    // The other path fails because its folder does not exist.
    ASSERT_TRUE(CreateDirectoryW(Widen(aFolder).c_str(), nullptr));
    for (const std::string& path : {inMissingFolder, aFolder}) {
        try {
            WriteVersion(path, "2");
            ADD_FAILURE() << "no error for " << path;
        } catch (const AppError& e) {
            EXPECT_EQ(std::string(e.what()), "Impossible d'écrire dans " + path);
        }
    }
}

// ---------------------------------------------------------------- application directory

TEST(ApplicationDirectory, IsTheRunningExecutablesFolderWithItsBackslash) {
    // The tests run from the build folder; TELEMAINT_BUILD_DIR names it independently of Windows.
    const std::string dir = AppSettings::BuiltIn().appDir;
    EXPECT_EQ(dir, BuildDirectory());
    // File names are appended to this directory without a separator, as two lines below, so the
    // final backslash is part of its contract.
    EXPECT_EQ(dir.back(), '\\');
    EXPECT_EQ(dir, DirectoryPart(ExecutablePath()));
    EXPECT_TRUE(FileExists(dir + "ui_test.exe"));
    EXPECT_FALSE(FileExists(dir)); // a directory is no file
}

// ---------------------------------------------------------------- message box

namespace {

HWND DialogChild(HWND dlg, int id) {
    return GetDlgItem(dlg, id);
}

// Posts a key press and its release. They are posted rather than sent so that they pass through a
// message loop, where dialog keys such as Enter and Esc are normally handled.
void PostKey(HWND dlg, WORD vk, bool alt = false) {
    // To the window with the focus in the box, as a real key press would go.
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    HWND target = dlg;
    // GetGUIThreadInfo can read the focus of the thread that owns the box, whichever thread calls
    // it. Without a focused window the keys go to the box itself.
    if (GetGUIThreadInfo(GetWindowThreadProcessId(dlg, nullptr), &info) && info.hwndFocus)
        target = info.hwndFocus;
    const UINT down = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
    // Bit 29 of a key message's lParam says that Alt is held; Windows sets it on the WM_SYSKEY
    // messages of a real Alt combination.
    const LPARAM flags = alt ? (1 << 29) : 0;
    PostMessageW(target, down, vk, 1 | flags);
    // A release carries bit 31 (key going up) and bit 30 (key was down before) along with a repeat
    // count of 1, which together make 0xC0000001.
    PostMessageW(target, alt ? WM_SYSKEYUP : WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001) | flags);
}

// What Inspect saw of a box. The defaults are the failing answers, so a box that was never
// inspected cannot pass the checks.
struct BoxLook {
    bool okFocused = false;
    bool okDefault = false;
    bool centred = false;
    HICON icon = nullptr;
};

BoxLook Inspect(HWND dlg) {
    BoxLook look;
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(dlg, nullptr), &info);
    look.okFocused = info.hwndFocus == DialogChild(dlg, IDOK);
    // DM_GETDEFID returns the button's id in the low word and a flag in the high word, so the
    // whole result would not equal IDOK.
    look.okDefault = LOWORD(SendMessageW(dlg, DM_GETDEFID, 0, 0)) == IDOK;
    RECT r;
    GetWindowRect(dlg, &r);
    // Compares twice the box's centre with the screen size, which avoids halving; a difference of
    // one pixel either way is accepted for odd sizes.
    const int dx = (r.left + r.right) - GetSystemMetrics(SM_CXSCREEN);
    const int dy = (r.top + r.bottom) - GetSystemMetrics(SM_CYSCREEN);
    look.centred = dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
    // Enumeration callbacks cannot capture, so the address of the icon field travels through the
    // LPARAM.
    EnumChildWindows(
        dlg,
        [](HWND child, LPARAM lp) CALLBACK -> BOOL {
            // The low style bits tell an icon control from the text beside it. Plain and default
            // push buttons have 0 and 1 there, not the 3 of SS_ICON, so they are passed over.
            if ((GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
                *reinterpret_cast<HICON*>(lp) =
                    reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&look.icon));
    return look;
}

} // namespace

TEST(FrenchMessageBox, AnswersByKeyAndCloseBox) {
    enum class Act { Enter, Esc, CloseBox, AltF4 };
    struct Case {
        const char* name;
        MsgButtons buttons;
        Act act;
        // With OK alone, Esc and the close box differ: Esc answers Ok, while the close box answers
        // Cancel although no such button is shown.
        MsgAnswer expected;
    } cases[] = {
        {"Enter, OK only", MsgButtons::Ok, Act::Enter, MsgAnswer::Ok},
        {"Enter, OK and Annuler", MsgButtons::OkCancel, Act::Enter, MsgAnswer::Ok},
        {"Esc, OK only", MsgButtons::Ok, Act::Esc, MsgAnswer::Ok},
        {"Esc, OK and Annuler", MsgButtons::OkCancel, Act::Esc, MsgAnswer::Cancel},
        {"close box, OK only", MsgButtons::Ok, Act::CloseBox, MsgAnswer::Cancel},
        {"close box, OK and Annuler", MsgButtons::OkCancel, Act::CloseBox, MsgAnswer::Cancel},
        {"Alt+F4, OK and Annuler", MsgButtons::OkCancel, Act::AltF4, MsgAnswer::Cancel},
    };
    for (const auto& c : cases) {
        // Seven cases with two kinds make 14 boxes; the kind may change the caption and the icon,
        // but not the answer.
        for (const MsgKind kind : {MsgKind::Error, MsgKind::Information}) {
            BoxLook look;
            // ShowMessageBox blocks until the box is answered, so the answerer must exist before
            // the call.
            WindowAnswerer answerer(MessageBoxCaption(kind), [&](HWND dlg) {
                // The look is taken before the act, since the act closes the box and its handle is
                // useless afterwards.
                look = Inspect(dlg);
                switch (c.act) {
                case Act::Enter:
                    PostKey(dlg, VK_RETURN);
                    break;
                case Act::Esc:
                    PostKey(dlg, VK_ESCAPE);
                    break;
                case Act::CloseBox:
                    CloseBySystemMenu(dlg);
                    break;
                case Act::AltF4:
                    PostKey(dlg, VK_F4, true);
                    break;
                }
            });
            const MsgAnswer answer = ShowMessageBox(nullptr, kind, "Première ligne\r\nseconde", c.buttons);
            EXPECT_TRUE(answerer.Answered()) << c.name;
            EXPECT_EQ(answer, c.expected) << c.name;
            // The seen text ends each control's text with a line break, which checks the order of
            // the controls too, and that Annuler is absent when only OK was asked for.
            EXPECT_EQ(answerer.SeenText(), c.buttons == MsgButtons::Ok
                                               ? L"Première ligne\r\nseconde\nOK\n"
                                               : L"Première ligne\r\nseconde\nOK\nAnnuler\n")
                << c.name;
            EXPECT_TRUE(look.okFocused && look.okDefault)
                << c.name << ": OK is the default button and has the focus";
            EXPECT_TRUE(look.centred) << c.name;
            // System icons loaded with a null instance are shared, so equal handles mean the same
            // icon.
            EXPECT_EQ(look.icon, LoadIconW(nullptr, kind == MsgKind::Error ? IDI_HAND : IDI_ASTERISK))
                << c.name;
        }
    }
    EXPECT_STREQ(MessageBoxCaption(MsgKind::Error), L"Erreur");
    EXPECT_STREQ(MessageBoxCaption(MsgKind::Information), L"Information");
}

TEST(FrenchMessageBox, DisablesItsOwnerWhileItRuns) {
    const HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                       100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(owner);
    // Starts as true, the failing value, so that the check below also fails if the callback never
    // ran.
    bool ownerEnabledDuring = true;
    HWND ownerSeen = nullptr;
    {
        WindowAnswerer answerer(L"Information", [&](HWND dlg) {
            // Read while the box is open; the same call after ShowMessageBox returns must give the
            // opposite result.
            ownerEnabledDuring = IsWindowEnabled(owner);
            ownerSeen = GetWindow(dlg, GW_OWNER);
            ClickButton(dlg, IDOK);
        });
        EXPECT_EQ(ShowMessageBox(owner, MsgKind::Information, "x", MsgButtons::OkCancel), MsgAnswer::Ok);
    }
    EXPECT_FALSE(ownerEnabledDuring);
    EXPECT_EQ(ownerSeen, owner);
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

TEST(FrenchMessageBox, QuitWhileItRunsEndsItAsCancelAndReachesTheOuterLoop) {
    const DWORD thread = GetCurrentThreadId();
    // The quit arrives with the box open and nobody presses a button. The 7 is an arbitrary exit
    // code to be recognised afterwards.
    WindowAnswerer answerer(L"Erreur", [&](HWND) { PostThreadMessageW(thread, WM_QUIT, 7, 0); });
    EXPECT_EQ(ShowMessageBox(nullptr, MsgKind::Error, "x", MsgButtons::OkCancel), MsgAnswer::Cancel);
    MSG msg;
    // A modal loop that takes WM_QUIT out of the queue has to post it again, or the program's own
    // loop would never end. Removing it here also keeps it away from the tests that follow.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "WM_QUIT is posted again";
    // The exit code must survive the second posting as well.
    EXPECT_EQ(msg.wParam, 7u);
}

// ---------------------------------------------------------------- default error report

TEST(ErrorReport, UncaughtErrorIsShownCaptionedWithTheTitleAndTheHandlerEnds) {
    // The report closes a message with a full stop only where it has none: the first case gains
    // one, the second stays as it is.
    struct Case {
        const char* message;
        const wchar_t* shown;
    } cases[] = {
        {"Impossible d'écrire dans C:\\m\\maint.ini", L"Impossible d'écrire dans C:\\m\\maint.ini."},
        {"Déjà fait.", L"Déjà fait."},
    };
    for (const auto& c : cases) {
        WindowAnswerer answerer(Widen(kApplicationTitle),
                                [](HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); });
        bool after = false;
        // Guarded has to return normally after the throw; an exception escaping it would fail the
        // test before the checks below.
        Guarded([&] {
            throw AppError(c.message);
            after = true;
        });
        EXPECT_FALSE(after);
        EXPECT_TRUE(answerer.Answered()) << c.message;
        // The line break in the searched text pins the end of the message: a doubled full stop, as
        // in "Déjà fait..", would not match.
        EXPECT_NE(answerer.SeenText().find(std::wstring(c.shown) + L"\n"), std::wstring::npos)
            << Narrow(answerer.SeenText());
    }
}

// A click handler runs inside a message that Windows dispatches. The i686 runtime cannot unwind an exception
// through Windows' own frames (the process ends), so its error must be reported before it would leave the
// label's window procedure; whoever dispatched the message goes on.
TEST(ErrorReport, ClickHandlerErrorIsReportedInsideTheDispatchedMessage) {
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(parent);
    bool clicked = false;
    {
        // The inner block destroys the label and the answerer before the parent window is
        // destroyed below.
        Label label;
        label.Create(parent, Place(10, 10, 100, 20), "Quitter", LabelStyle{}, nullptr, [&] {
            clicked = true;
            throw AppError("Le clic a échoué");
        });
        WindowAnswerer answerer(Widen(kApplicationTitle),
                                [](HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); });
        // Posted, so that DispatchMessageW delivers them from the queue as it does a real click.
        PostMessageW(label.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        // The press and the release together make the click. Both points are in the label's own
        // coordinates, and (5, 5) lies within its 100 by 20 area.
        PostMessageW(label.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        // The test runs no loop of its own, so the posted messages are dispatched while WaitUntil
        // waits. It gives up after 30 seconds instead of hanging if no report appears.
        EXPECT_TRUE(WaitUntil([&] { return answerer.Answered(); }, std::chrono::seconds(30)));
        // Tells a handler that never ran from one whose error was not reported.
        EXPECT_TRUE(clicked);
        EXPECT_NE(answerer.SeenText().find(L"Le clic a échoué.\n"), std::wstring::npos)
            << Narrow(answerer.SeenText());
    }
    DestroyWindow(parent);
}
