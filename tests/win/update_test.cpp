// The update check of the main window against nginx on 127.0.0.1, in a temporary application directory:
// version comparison, the authenticity check, installation (in a child process, since a successful one
// ends its process) and the failed installation put back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "app/lance_maintenance.h"
#include "build_settings.h"
#include "core/utf.h"
#include "core/version_number.h"
#include "test_support.h"
#include "win/win32_error.h"
#include "win/window_text.h"
#include "ui/message_box.h"
#include "update/download.h"
#include "update/held_update.h"
#include "update/install.h"
#include "update/version_file.h"
#include "win/app_paths.h"
#include "win/unique_handle.h"

namespace {
constexpr char kInstalledExe[] = "old program bytes";
// The file version of the signed samples (tests/helpers/update_payload.rc).
constexpr char kPayloadVersion[] = TELEMAINT_PAYLOAD_VERSION;

std::string Announcing(const std::string& version) {
    return "[GLOBAL]\r\nVERSION=" + version + "\r\n";
}

int Port() {
    const char* port = std::getenv("TELEMAINT_HTTP_PORT");
    return port ? std::atoi(port) : 18080;
}
std::string Sample(const std::string& name) {
    return BuildDirectory() + "signing\\" + name;
}

AppSettings Settings(const std::string& appDir, const std::string& baseUrl) {
    AppSettings s = TestSettings(appDir, baseUrl);
    s.vendorCertPem = ReadFileBytes(Sample("vendor_cert.pem"));
    return s;
}

// A folder of the web server's own, published as http://127.0.0.1:PORT/update_test/<n>/maint/.
class Published {
public:
    Published() {
        static int counter = 0;
        const std::string name =
            "update_test\\" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
        std::string dir = BuildDirectory() + "nginx\\www\\";
        for (const std::string& part : {std::string("update_test\\"), name + "\\", name + "\\maint\\"}) {
            CreateDirectoryW(Widen(dir + part).c_str(), nullptr);
        }
        dir_ = dir + name + "\\maint\\";
        url_ = "http://127.0.0.1:" + std::to_string(Port()) + "/" + name + "/maint/";
        for (char& c : url_)
            if (c == '\\')
                c = '/';
    }
    void VersionFile(const std::string& content) const { WriteFileBytes(dir_ + "maint.ini", content); }
    void Executable(const std::string& sample) const {
        ASSERT_TRUE(CopyFileTo(Sample(sample), dir_ + "UpdMaint.par"));
    }
    const std::string& Url() const { return url_; }

private:
    std::string dir_;
    std::string url_;
};

// An application directory with a program and an installed version.
// An application directory with a program and an installed version, in a folder of that name when one
// is given.
struct App {
    TempDir dir;
    std::string root;
    explicit App(const std::string& version, const std::string& folder = "") : root(dir.Path()) {
        if (!folder.empty()) {
            root += folder + "\\";
            if (!CreateDirectoryW(Widen(root).c_str(), nullptr))
                throw std::runtime_error("cannot create " + root);
        }
        WriteFileBytes(File("Telemaintenance.exe"), kInstalledExe);
        WriteVersion(File("maint.ini"), version);
    }
    std::string File(const std::string& name) const { return root + name; }
    std::string Exe() const { return ReadFileBytes(File("Telemaintenance.exe")); }
    std::string Version() const { return ReadVersion(File("maint.ini")); }
};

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

TEST(UpdateCheck, OnlyANonEmptyDifferentVersionIsFetched) {
    const struct {
        const char* serverFile; // null: none published
        const char* shown;
    } cases[] = {
        {"[GLOBAL]\r\nVERSION=1.0a\r\n", "Version à jour"},
        {"[global]\r\nversion=1.0a\r\n", "Version à jour"},
        {"[GLOBAL]\r\nVERSION=\r\n", "Version à jour"},
        {"[OTHER]\r\nVERSION=2\r\n", "Version à jour"},
        {nullptr, "Erreur : 404 Not Found"},
        // Another version number: its executable is fetched (and is missing here).
        {"[GLOBAL]\r\nVERSION=1.0.1\r\n", "Erreur : 404 Not Found"},
        // Differing in case only is another text, but no version number: nothing is fetched.
        {"[GLOBAL]\r\nVERSION=1.0A\r\n", version_refusal::kNotANumber},
        {"[GLOBAL]\r\nVERSION=2.0 beta\r\n", version_refusal::kNotANumber},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serverFile ? c.serverFile : "(none)");
        const App app("1.0a");
        const Published server;
        if (c.serverFile)
            server.VersionFile(c.serverFile);
        EXPECT_EQ(Check(app, server), c.shown);
        EXPECT_EQ(app.Exe(), kInstalledExe);
        EXPECT_EQ(app.Version(), "1.0a");
        // A refused download is not left behind; the version file that came stays, under its name.
        EXPECT_EQ(FileExists(app.File("maintUpd.ini")), c.serverFile != nullptr);
        EXPECT_FALSE(FileExists(app.File("UpdMaint.par")));
    }
}

// A server that sends without end (the raw server of the test fixture): the version file at the size the
// product takes, the executable at a small cap so that the test runs fast.
TEST(UpdateCheck, AnEndlessDownloadEndsInAnErrorWithNoMoreThanItsCapOnDisk) {
    const struct {
        const char* endless;
        const char* file;
        uint64_t cap;
    } cases[] = {
        {"ini", "maintUpd.ini", build_settings::kMaxVersionFileBytes},
        {"par", "UpdMaint.par", 1024 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const App app("1.0");
        AppSettings settings = Settings(app.dir.Path(), "http://127.0.0.1:" + std::to_string(Port() + 1) +
                                                            "/endless/" + c.endless + "/maint/");
        settings.maxUpdateBytes = 1024 * 1024;
        TFlance_maintenance form(settings);
        form.Create();
        form.CheckForUpdate();
        EXPECT_EQ(form.MessageLabel(), "Erreur : 502 Réponse trop longue");
        // What came, at most the cap, is deleted with the failure.
        EXPECT_FALSE(FileExists(app.dir.File(c.file)));
        EXPECT_EQ(app.Exe(), kInstalledExe);
        EXPECT_EQ(app.Version(), "1.0");
        EXPECT_FALSE(FileExists(app.dir.File("Telemaintenance.exe1")));
    }
}

TEST(UpdateCheck, AFileThatFailsTheAuthenticityCheckIsDeletedAndNotInstalled) {
    const std::pair<const char*, const char*> cases[] = {
        {"unsigned.exe", "Mise à jour refusée : fichier non signé"},
        {"tampered.exe", "Mise à jour refusée : signature invalide"},
        {"bad_signature.exe", "Mise à jour refusée : signature invalide"},
        {"foreign.exe", "Mise à jour refusée : signée par un autre éditeur"},
    };
    for (const auto& [sample, shown] : cases) {
        SCOPED_TRACE(sample);
        const App app("1.0");
        const Published server;
        server.VersionFile("[GLOBAL]\r\nVERSION=2.0\r\n");
        server.Executable(sample);
        EXPECT_EQ(Check(app, server), shown);
        EXPECT_EQ(app.Exe(), kInstalledExe);
        EXPECT_EQ(app.Version(), "1.0");
        EXPECT_FALSE(FileExists(app.File("UpdMaint.par")));
        EXPECT_FALSE(FileExists(app.File("Telemaintenance.exe1")));
    }
}

// The server's version file is not signed: only the version that the signed file carries installs.
TEST(UpdateCheck, AnUpdateThatIsNotTheAnnouncedVersionIsDeletedAndNotInstalled) {
    const std::string payload = kPayloadVersion;
    const std::string refused =
        "Mise à jour refusée : la version du fichier (" + payload + ") n'est pas celle annoncée ";
    const struct {
        const char* sample;
        std::string announced;
        std::string shown;
    } cases[] = {
        {"signed.exe", "0.9.3", refused + "(0.9.3)"},
        {"signed.exe", payload + ".1", refused + "(" + payload + ".1)"},
        {"renewed.exe", "1.0.1", refused + "(1.0.1)"},
        // The resource's product version and version strings are not the file version.
        {"signed.exe", "9.9.9.9", refused + "(9.9.9.9)"},
        {"signed.exe", "8.8.8.8", refused + "(8.8.8.8)"},
        {"unversioned.exe", payload, version_refusal::kNoneInFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample + (" announced as " + c.announced));
        const App app("1.0");
        const Published server;
        server.VersionFile(Announcing(c.announced));
        server.Executable(c.sample);
        EXPECT_EQ(Check(app, server), c.shown);
        EXPECT_EQ(app.Exe(), kInstalledExe);
        EXPECT_EQ(app.Version(), "1.0");
        EXPECT_FALSE(FileExists(app.File("UpdMaint.par")));
        EXPECT_FALSE(FileExists(app.File("Telemaintenance.exe1")));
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
    EXPECT_EQ(form.MessageLabel(), install_summary::kProgramStays);
    EXPECT_EQ(form.MessageShown(), Widen(install_summary::kProgramStays));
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

// Failures on this computer, and a check that runs too long, end in one line (the whole account in its
// tooltip), never in a box, and leave no download of theirs behind.
TEST(UpdateCheck, ADownloadThatCannotBeMadeOrTakesTooLongEndsInOneLine) {
    {
        // The download's file is held by another program: it cannot be created, and is not ours to delete.
        const App app("1.0");
        const Published server;
        server.VersionFile("[GLOBAL]\r\nVERSION=2.0\r\n");
        server.Executable("signed.exe");
        const std::string held = app.File("UpdMaint.par");
        WriteFileBytes(held, "another program's file");
        UniqueFile holder(
            CreateFileW(Widen(held).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder);
        TFlance_maintenance form(Settings(app.root, server.Url()));
        form.Create();
        form.CheckForUpdate();
        EXPECT_EQ(form.MessageLabel(), download_summary::kNotCreated);
        const std::string tip = Narrow(TipText(ChildAt(form.Handle(), 280, 432)));
        const std::string story = "Impossible de créer le fichier \"" + held + "\". ";
        EXPECT_EQ(tip.rfind(story, 0), 0u) << tip;
        EXPECT_GT(tip.size(), story.size()) << "the system's reason follows: " << tip;
        holder.reset();
        EXPECT_EQ(ReadFileBytes(held), "another program's file");
        EXPECT_EQ(app.Exe(), kInstalledExe);
        EXPECT_EQ(app.Version(), "1.0");
    }
    {
        // A version file that drips at 3 KB/s, well above the client's floor: only the check's own
        // deadline ends it.
        const App app("1.0");
        AppSettings settings =
            Settings(app.root, "http://127.0.0.1:" + std::to_string(Port() + 1) + "/drip/100/300/0/");
        settings.updateCheckSeconds = 2;
        TFlance_maintenance form(settings);
        form.Create();
        const ULONGLONG start = GetTickCount64();
        form.CheckForUpdate();
        const ULONGLONG elapsed = GetTickCount64() - start;
        EXPECT_EQ(form.MessageLabel(), "Erreur : 408 Délai de la mise à jour dépassé");
        EXPECT_GE(elapsed, 1900u);
        EXPECT_LT(elapsed, 5000u);
        EXPECT_FALSE(FileExists(app.File("maintUpd.ini")));
        EXPECT_EQ(app.Version(), "1.0");
    }
}

TEST(VersionFile, IsReplacedWholeThroughACopyThatDoesNotStay) {
    const TempDir dir;
    const std::string path = dir.File("maint.ini");
    WriteFileBytes(path, "[OTHER]\r\nKEY=kept\r\n[GLOBAL]\r\nVERSION=1.0\r\n");
    WriteVersion(path, "2.0");
    EXPECT_EQ(ReadVersion(path), "2.0");
    EXPECT_NE(ReadFileBytes(path).find("KEY=kept"), std::string::npos);
    EXPECT_FALSE(FileExists(VersionTempPath(path)));

    // A copy that a run cut short left behind is no obstacle.
    WriteFileBytes(VersionTempPath(path), "[GLOBAL]\r\nVERSION=half written");
    WriteVersion(path, "3.0");
    EXPECT_EQ(ReadVersion(path), "3.0");
    EXPECT_NE(ReadFileBytes(path).find("KEY=kept"), std::string::npos);
    EXPECT_FALSE(FileExists(VersionTempPath(path)));

    // A scanner that reads the file for a moment (without delete sharing) is waited out.
    {
        UniqueFile held(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        std::thread scanner([&held] {
            Sleep(1500);
            held.reset();
        });
        const ULONGLONG start = GetTickCount64();
        EXPECT_NO_THROW(WriteVersion(path, "3.1"));
        scanner.join();
        EXPECT_GE(GetTickCount64() - start, 1400u);
        EXPECT_EQ(ReadVersion(path), "3.1");
        EXPECT_FALSE(FileExists(VersionTempPath(path)));
        WriteVersion(path, "3.0");
    }

    // A file that cannot be replaced (held for good) keeps its content, and no copy stays.
    {
        UniqueFile held(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        try {
            WriteVersion(path, "4.0");
            ADD_FAILURE() << "the write went through";
        } catch (const Win32Error& e) {
            // The lock's reason, as the system gives it.
            EXPECT_NE(e.Code(), 0u);
            EXPECT_EQ(std::string(e.what()),
                      "Impossible d'écrire dans " + path + " " + SystemErrorText(e.Code()));
        }
    }
    EXPECT_EQ(ReadVersion(path), "3.0");
    EXPECT_FALSE(FileExists(VersionTempPath(path)));

    // A read-only file stays as it is, and its copy goes all the same.
    ASSERT_TRUE(SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_THROW(WriteVersion(path, "5.0"), AppError);
    SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadVersion(path), "3.0");
    EXPECT_FALSE(FileExists(VersionTempPath(path)));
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
    const std::string silent = "http://127.0.0.1:" + std::to_string(Port() + 1) + "/silent/maint/";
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

TEST(InstallExecutable, PutsTheOldProgramBackWhenTheUpdateCannotBeMovedIn) {
    const App app("1.0");
    const std::string exe = app.File("Telemaintenance.exe");
    WriteFileBytes(SetAsidePath(exe), "copy left by an earlier update");
    // On another volume (Wine's Z: drive, in Linux's shared memory) than the temporary folder: no rename
    // brings it beside the program.
    const std::string elsewhere = "Z:\\dev\\shm\\telemaint-" + std::to_string(GetCurrentProcessId()) + ".par";
    WriteFileBytes(elsewhere, "new program bytes");
    {
        HeldUpdate update;
        ASSERT_FALSE(update.Open(elsewhere));
        const Failure failure = InstallExecutable(exe, update);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->line, install_summary::kNewVersionOut);
        const std::string story = "Mise à jour impossible : la nouvelle version ne peut être mise en place. ";
        EXPECT_EQ(failure->detail.rfind(story, 0), 0u) << failure->detail;
        EXPECT_GT(failure->detail.size(), story.size()) << "the system's reason follows";
        EXPECT_EQ(ReadFileBytes(elsewhere), "new program bytes");
        update.Discard();
    }
    EXPECT_EQ(app.Exe(), kInstalledExe);
    EXPECT_FALSE(FileExists(SetAsidePath(exe)));
    EXPECT_FALSE(FileExists(elsewhere));

    // Beside the program, an update goes in, and a lock that passes (a scanner reading the program for
    // 1.5 s) is waited out.
    const std::string beside = app.File("UpdMaint.par");
    WriteFileBytes(beside, "newer program bytes");
    UniqueFile held(
        CreateFileW(Widen(exe).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    std::thread scanner([&held] {
        Sleep(1500);
        held.reset();
    });
    {
        HeldUpdate update;
        ASSERT_FALSE(update.Open(beside));
        const ULONGLONG start = GetTickCount64();
        const Failure failure = InstallExecutable(exe, update);
        const ULONGLONG elapsed = GetTickCount64() - start;
        scanner.join();
        EXPECT_FALSE(failure) << failure->detail;
        EXPECT_GE(elapsed, 1400u);
        EXPECT_EQ(update.Path(), exe);
    }
    EXPECT_EQ(app.Exe(), "newer program bytes");
    EXPECT_FALSE(FileExists(beside));
    EXPECT_FALSE(FileExists(SetAsidePath(exe)));
}

// The program begins to quit (its window closed by the countdown's end, or by a logoff) while the
// installation waits out a lock: it stops at once, with the old program in place and the update gone,
// rather than renaming on while Windows may end the process.
struct QuitWhenHeld {
    std::string update;   // the download, which the installation holds: it reads, it does not write
    ULONGLONG quitAt = 0; // when WM_QUIT was posted
} g_quit;

bool Opens(const std::string& path, DWORD access) {
    return static_cast<bool>(UniqueFile(CreateFileW(Widen(path).c_str(), access,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                    nullptr, OPEN_EXISTING, 0, nullptr)));
}

void CALLBACK QuitOnceHeld(HWND, UINT, UINT_PTR timer, DWORD) {
    // While it downloads the file cannot be read; once the installation holds it, it can, but not written.
    if (!Opens(g_quit.update, GENERIC_READ) || Opens(g_quit.update, GENERIC_WRITE))
        return;
    KillTimer(nullptr, timer);
    g_quit.quitAt = GetTickCount64();
    PostQuitMessage(0);
}

TEST(UpdateCheck, QuittingStopsTheInstallationWhereAllIsWhole) {
    for (const char* lockedName : {"Telemaintenance.exe1", "Telemaintenance.exe"}) {
        SCOPED_TRACE(lockedName);
        const App app("1.0");
        const Published server;
        server.VersionFile(Announcing(kPayloadVersion));
        server.Executable("signed.exe");
        const std::string locked = app.File(lockedName);
        if (!FileExists(locked))
            WriteFileBytes(locked, "copy left by an earlier update");
        const std::string lockedBytes = ReadFileBytes(locked);
        UniqueFile scanner(CreateFileW(Widen(locked).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(scanner);
        TFlance_maintenance form(Settings(app.root, server.Url()));
        form.Create();
        g_quit = {app.File("UpdMaint.par"), 0};
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, QuitOnceHeld);
        const NoInstallation noInstallation;
        form.CheckForUpdate();
        const ULONGLONG stopped = GetTickCount64();
        KillTimer(nullptr, timer);
        MSG msg;
        EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
            << "WM_QUIT is kept for the loop";
        scanner.reset();
        ASSERT_NE(g_quit.quitAt, 0u) << "the installation never held the download";
        // The tries would have gone on for about 5 s.
        EXPECT_LT(stopped - g_quit.quitAt, 1000u);
        EXPECT_EQ(form.MessageLabel(), install_summary::kInterrupted);
        EXPECT_EQ(app.Exe(), kInstalledExe);
        EXPECT_EQ(ReadFileBytes(locked), lockedBytes);
        EXPECT_EQ(app.Version(), "1.0");
        EXPECT_FALSE(FileExists(app.File("UpdMaint.par")));
        if (std::string(lockedName) == "Telemaintenance.exe") {
            EXPECT_FALSE(FileExists(app.File("Telemaintenance.exe1")));
        }
    }
}

// --- the installation that ends its process, run in a child: update_test.exe --install-child DIR\. URL
// (the directory is passed with "." after its backslash, which would otherwise escape the closing quote)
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
                  "caption=Information\nMaintenance mise a jour veuillez la relancer\nOK");
    }
}
} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == kChildFlag)
        return RunInstallChild(std::string(argv[2]).substr(0, std::strlen(argv[2]) - 1), argv[3]); // "dir\."
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
