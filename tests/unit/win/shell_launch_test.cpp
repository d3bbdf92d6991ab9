// The launch through the shell under Wine, with a system program and with files the shell cannot run.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "test_support.h"
#include "win/shell_launch.h"
#include "win/system_libraries.h"
#include "win/unique_handle.h"
#include "win/win32_error.h"

namespace {
constexpr char kContext[] = "Impossible de lancer :";

std::string SystemProgram(const char* name) {
    char dir[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryA(dir, MAX_PATH);
    return std::string(dir, length) + "\\" + name;
}
} // namespace

TEST(RunThroughShell, GivesTheProcessWithItsParametersOnlyWhenAsked) {
    const std::string cmd = SystemProgram("cmd.exe");
    const UniqueHandle process =
        RunThroughShell({.file = cmd, .parameters = "/c exit 7", .giveProcess = true}, kContext);
    ASSERT_TRUE(process);
    ASSERT_EQ(WaitForSingleObject(process.get(), 20000), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    ASSERT_TRUE(GetExitCodeProcess(process.get(), &exitCode));
    EXPECT_EQ(exitCode, 7u) << "the parameters reach the program";

    EXPECT_FALSE(RunThroughShell({.file = cmd, .parameters = "/c exit 0"}, kContext)) << "not asked for";
}

TEST(RunThroughShell, AFileItCannotRunGivesTheSystemsReasonWithTheContext) {
    const TempDir dir;
    const std::string text = dir.File("notice.exe");
    WriteFileBytes(text, "ceci n'est pas un programme\r\n");
    const struct {
        const char* name;
        std::string file;
        DWORD code;
    } cases[] = {
        {"no file at all", dir.File("absent.exe"), ERROR_FILE_NOT_FOUND},
        {"a text file under a program's name", text, ERROR_BAD_EXE_FORMAT},
    };
    for (const auto& c : cases) {
        try {
            RunThroughShell({.file = c.file, .giveProcess = true}, kContext, c.file);
            ADD_FAILURE() << c.name << ": launched";
        } catch (const Win32Error& e) {
            EXPECT_EQ(e.Code(), c.code) << c.name;
            EXPECT_EQ(e.what(), Win32ErrorText(kContext, c.code, c.file)) << c.name;
        }
    }
}

TEST(RunThroughShell, StartsComOnItsThreadFirstEvenWhenTheShellFails) {
    const TempDir dir;
    EXPECT_THROW(RunThroughShell({.file = dir.File("absent.exe")}, kContext), Win32Error);
    // Already started, as a single-threaded apartment: S_FALSE (S_OK would mean nobody started it).
    const HRESULT again = Ole32().CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    EXPECT_EQ(again, S_FALSE);
    if (SUCCEEDED(again))
        Ole32().CoUninitialize();
}
