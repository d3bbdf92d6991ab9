// The installation of a downloaded executable under Wine, in a temporary application directory: the old
// program put back when the new one cannot go in, a passing lock on the old one waited out, and a quit
// during a lock.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/update_lines.h"
#include "core/utf.h"
#include "test_support.h"
#include "update/held_update.h"
#include "update/install.h"
#include "update/version_file.h"
#include "win/app_paths.h"
#include "win/unique_handle.h"
#include "win/win32_error.h"

namespace {
constexpr char kInstalledExe[] = "old program bytes";

// An application directory with a program and an installed version.
struct App {
    TempDir dir;
    std::string root;
    explicit App(const std::string& version) : root(dir.Path()) {
        WriteFileBytes(File("Telemaintenance.exe"), kInstalledExe);
        WriteVersion(File("maint.ini"), version, PlainWait);
    }
    std::string File(const std::string& name) const { return root + name; }
    std::string Exe() const { return ReadFileBytes(File("Telemaintenance.exe")); }
};

} // namespace

TEST(InstallExecutable, PutsTheOldProgramBackWhenTheUpdateCannotBeMovedIn) {
    const App app("1.0");
    const std::string exe = app.File("Telemaintenance.exe");
    WriteFileBytes(SetAsidePath(exe), "copy left by an earlier update");
    // On another volume (Wine's Z: drive, in Linux's shared memory) than the temporary folder: no rename
    // brings it beside the program.
    const std::string elsewhere = "Z:\\dev\\shm\\telemaint-" + std::to_string(GetCurrentProcessId()) + ".par";
    WriteFileBytes(elsewhere, "new program bytes");
    {
        HeldUpdate update(PlainWait);
        ASSERT_FALSE(update.Open(elsewhere));
        const Failure failure = InstallExecutable(exe, update, PlainWait);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->line, update_line::kNewVersionOut);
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
    TestThread scanner([&held] {
        Sleep(1500);
        held.reset();
    });
    {
        HeldUpdate update(PlainWait);
        ASSERT_FALSE(update.Open(beside));
        const ULONGLONG start = GetTickCount64();
        const Failure failure = InstallExecutable(exe, update, PlainWait);
        const ULONGLONG elapsed = GetTickCount64() - start;
        scanner.Join();
        EXPECT_FALSE(failure) << failure->detail;
        EXPECT_GE(elapsed, 1400u);
        EXPECT_EQ(update.Path(), exe);
    }
    EXPECT_EQ(app.Exe(), "newer program bytes");
    EXPECT_FALSE(FileExists(beside));
    EXPECT_FALSE(FileExists(SetAsidePath(exe)));
}

// The program begins to quit while a lock is waited out, and whatever ran during the pause left another
// last error behind: the account still gives the lock's reason.
TEST(InstallExecutable, AQuitDuringALockTellsTheLocksReason) {
    const App app("1.0");
    const std::string exe = app.File("Telemaintenance.exe");
    const std::string aside = SetAsidePath(exe);
    WriteFileBytes(aside, "copy left by an earlier update");
    const std::string beside = app.File("UpdMaint.par");
    WriteFileBytes(beside, "newer program bytes");
    const UniqueFile scanner(
        CreateFileW(Widen(aside).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(scanner);
    const auto quitting = [](HANDLE, DWORD) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return WaitResult::Quit;
    };
    HeldUpdate update(PlainWait);
    ASSERT_FALSE(update.Open(beside));
    const Failure failure = InstallExecutable(exe, update, quitting);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->line, update_line::kInterrupted);
    EXPECT_EQ(failure->detail, Win32ErrorText("Mise à jour interrompue : le programme se ferme et \"" + exe +
                                                  "\" reste en place.",
                                              ERROR_SHARING_VIOLATION));
    update.Discard();
    EXPECT_EQ(app.Exe(), kInstalledExe);
    EXPECT_EQ(ReadFileBytes(aside), "copy left by an earlier update");
}
