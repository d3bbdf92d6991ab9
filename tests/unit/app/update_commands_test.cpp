// The update check of the main window against nginx on 127.0.0.1, in a temporary application directory:
// what the window shows of a failure, F6 during a check, and an installation that ends the program (in a
// child process). The sequence itself, without a window, is tested in
// tests/unit/update/update_check_test.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "app/lance_maintenance.h"
#include "core/update_lines.h"
#include "core/utf.h"
#include "core/version_number.h"
#include "app_test_support.h"
#include "ui/message_box.h"
#include "update/held_update.h"
#include "update/install.h"
#include "update/version_file.h"
#include "update_server.h"
#include "win/app_paths.h"
#include "win/unique_handle.h"
#include "win/window_text.h"

namespace {
AppSettings Settings(const std::string& appDir, const std::string& baseUrl) {
    AppSettings s = TestSettings(appDir, baseUrl);
    s.update.vendorCertPem = ReadFileBytes(Sample("vendor_cert.pem"));
    return s;
}

// An installation in this process would end it after its box with exit code 0, as if every test had
// passed: while this lives, the box ends the process with 3 instead.
class NoInstallation {
    WindowAnswerer answerer_{MessageBoxCaption(MsgKind::Information), [](HWND) {
                                 std::fprintf(stderr, "installed where the update check had to stop\n");
                                 TerminateProcess(GetCurrentProcess(), 3);
                             }};
};

// Runs the check in a window of this process; gives what laMsgError shows afterwards.
std::string Check(const App& app, const Published& server) {
    TFlance_maintenance form(Settings(app.root, server.Url()));
    form.Create();
    const NoInstallation noInstallation;
    form.CheckForUpdate();
    return form.MessageLabel();
}

// The line shows how the check ended: up to date, or what failed.
TEST(UpdateCheck, TheWindowShowsHowTheCheckEnded) {
    const struct {
        const char* serverFile; // null: none published
        const char* shown;
    } cases[] = {
        {"[GLOBAL]\r\nVERSION=1.0\r\n", "Version à jour"},
        {nullptr, "Erreur : 404 Not Found"},
        {"[GLOBAL]\r\nVERSION=1.0.1\r\n", "Erreur : 404 Not Found"},
        {"[GLOBAL]\r\nVERSION=2.0 beta\r\n", update_line::kNotANumber},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serverFile ? c.serverFile : "(none)");
        const App app("1.0");
        const Published server;
        if (c.serverFile)
            server.VersionFile(c.serverFile);
        EXPECT_EQ(Check(app, server), c.shown);
        EXPECT_EQ(app.Version(), "1.0");
        // The shop's journal keeps the line, and nothing of the detail (paths of this computer).
        EXPECT_EQ(JournalEvents(app.root), std::vector<std::string>{c.shown});
    }
}

TEST(UpdateCheck, AnExecutableThatCannotBeSetAsideStaysAndNoVersionIsRecorded) {
    // A long path, as programs installed deep in a shop's folders have.
    const App app("1.0", "Logiciels du magasin - Télémaintenance - assistance technique du fournisseur - "
                         "copie conservée pour la caisse principale et le poste de l'arrière-boutique");
    const Published server;
    server.VersionFile(Announcing(kPayloadVersion));
    server.Executable("signed.exe");
    // Held open without FILE_SHARE_DELETE, as a virus scanner might: it cannot be renamed.
    const std::string exe = app.File("Telemaintenance.exe");
    ASSERT_GT(exe.size(), 200u);
    UniqueFile held(
        CreateFileW(Widen(exe).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    TFlance_maintenance form(Settings(app.root, server.Url()));
    form.Create();
    {
        const NoInstallation noInstallation;
        form.CheckForUpdate();
    }
    held.reset();
    EXPECT_EQ(app.Exe(), kInstalledExe);
    EXPECT_EQ(app.Version(), "1.0");
    EXPECT_FALSE(FileExists(app.File("UpdMaint.par")));
    EXPECT_FALSE(FileExists(app.File("Telemaintenance.exe1")));

    // The line says what failed in words that fit it; the path and the system's reason show in the tooltip.
    const HWND line = ChildAt(form.Handle(), 280, 432);
    ASSERT_TRUE(line);
    EXPECT_EQ(form.MessageLabel(), update_line::kProgramStays);
    EXPECT_EQ(form.MessageShown(), Widen(update_line::kProgramStays));
    EXPECT_LE(TextWidthIn(line, form.MessageShown()), 313);
    const std::string tip = Narrow(TipText(line));
    const std::string story = "Mise à jour impossible : le programme \"" + exe + "\" ne peut être renommé. ";
    EXPECT_EQ(tip.rfind(story, 0), 0u) << tip;
    EXPECT_GT(tip.size(), story.size()) << "the system's reason follows: " << tip;

    // The next text that fits needs no tooltip.
    server.VersionFile("[GLOBAL]\r\nVERSION=1.0\r\n");
    form.CheckForUpdate();
    EXPECT_EQ(form.MessageLabel(), "Version à jour");
    EXPECT_EQ(TipText(line), L"");
}

// While the version file is awaited from a silent server, a timer presses F6 again and then the program
// quits: the second check is ignored and the first one ends without a word.
struct DuringCheck {
    TFlance_maintenance* form = nullptr;
    int ticks = 0;
    std::string shownAfterSecondF6;
} g_during;

void CALLBACK DuringCheckTick(HWND, UINT, UINT_PTR, DWORD) {
    if (++g_during.ticks == 3) {
        g_during.form->FormKeyDown(VK_F6);
        g_during.shownAfterSecondF6 = g_during.form->MessageLabel();
        PostQuitMessage(0);
    }
}

TEST(UpdateCheck, F6DuringACheckIsIgnoredAndQuittingEndsTheCheckQuietly) {
    const App app("1.0");
    const std::string silent = RawServerUrl("/silent/maint/");
    TFlance_maintenance form(Settings(app.root, silent));
    form.Create();
    g_during = {};
    g_during.form = &form;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, DuringCheckTick);
    form.CheckForUpdate();
    KillTimer(nullptr, timer);
    EXPECT_EQ(g_during.ticks, 3);
    EXPECT_EQ(g_during.shownAfterSecondF6, "Vérification version Maintenance");
    EXPECT_EQ(form.MessageLabel(), "Vérification version Maintenance");
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    // The unfinished download was closed and deleted.
    EXPECT_FALSE(FileExists(app.File("maintUpd.ini")));
}

// --- the installation that ends its process, run in a child: update_commands_test.exe --install-child DIR\.
// URL (the directory is passed with "." after its backslash, which would otherwise escape the closing quote)
constexpr char kChildFlag[] = "--install-child";

std::wstring ChildTexts(HWND box) {
    std::wstring texts = L"caption=" + WindowText(box);
    EnumChildWindows(
        box,
        [](HWND child, LPARAM lp) CALLBACK -> BOOL {
            const std::wstring text = WindowText(child);
            if (!text.empty()) // the icon has none
                *reinterpret_cast<std::wstring*>(lp) += L"\n" + text;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

int RunInstallChild(const std::string& appDir, const std::string& baseUrl) {
    TFlance_maintenance form(Settings(appDir, baseUrl));
    form.Create();
    WindowAnswerer answerer(MessageBoxCaption(MsgKind::Information), [&](HWND box) {
        WriteFileBytes(appDir + "box.txt", Narrow(ChildTexts(box)));
        ClickButton(box, IDOK);
    });
    form.CheckForUpdate(); // ends the process on success
    std::fprintf(stderr, "still running; the window shows: %s\n", form.MessageLabel().c_str());
    return 3;
}

TEST(UpdateCheck, ASignedUpdateIsInstalledAndEndsTheProgram) {
    // Lower than the installed 1.0, but another version: installed, and recorded as announced.
    const std::pair<const char*, std::string> cases[] = {
        {"signed.exe", kPayloadVersion},
        {"renewed.exe", std::string(kPayloadVersion) + ".0"},
    };
    for (const auto& [sample, announced] : cases) {
        SCOPED_TRACE(sample);
        const App app("1.0");
        WriteFileBytes(app.File("Telemaintenance.exe1"), "copy left by an earlier update");
        const Published server;
        server.VersionFile(Announcing(announced));
        server.Executable(sample);

        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring command = L"\"" + std::wstring(self) + L"\" " + Widen(kChildFlag) + L" \"" +
                               Widen(app.File(".")) + L"\" " + Widen(server.Url());
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(
            CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        UniqueHandle process(pi.hProcess);
        UniqueHandle thread(pi.hThread);
        ASSERT_EQ(WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0);
        DWORD code = 99;
        GetExitCodeProcess(process.get(), &code);
        EXPECT_EQ(code, 0u);

        EXPECT_TRUE(app.Exe() == ReadFileBytes(Sample(sample)));
        EXPECT_EQ(app.Version(), announced);
        EXPECT_FALSE(FileExists(app.File("Telemaintenance.exe1")));
        EXPECT_FALSE(FileExists(app.File("UpdMaint.par")));
        EXPECT_EQ(ReadFileBytes(app.File("box.txt")),
                  "caption=Information\n" + std::string(update_line::kInstalledBox) + "\nOK");
        EXPECT_EQ(JournalEvents(app.root),
                  std::vector<std::string>{"Mise à jour installée : 1.0 → " + announced});
    }
}
} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == kChildFlag)
        return RunInstallChild(std::string(argv[2]).substr(0, std::strlen(argv[2]) - 1), argv[3]); // "dir\."
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
