// Where the program lives, under Wine.
#include <gtest/gtest.h>

#include <windows.h>

#include "core/utf.h"
#include "test_support.h"
#include "win/app_paths.h"
#include "win/win32_error.h"

TEST(AppPaths, TheExecutablesPathIsTheOneWindowsGives) {
    wchar_t path[MAX_PATH * 4]{};
    ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH * 4), 0u);
    EXPECT_EQ(ExecutablePath(), Narrow(path));
    EXPECT_TRUE(FileExists(ExecutablePath()));
}

TEST(AppPaths, APathWindowsCannotGiveIsAnErrorNotAnEmptyPath) {
    // A handle that names no module: GetModuleFileName fails as it would for the executable's own.
    const auto noModule = reinterpret_cast<HMODULE>(static_cast<INT_PTR>(0x10));
    try {
        const std::string path = ModulePath(noModule);
        ADD_FAILURE() << "gave \"" << path << "\"";
    } catch (const Win32Error& e) {
        EXPECT_NE(e.Code(), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(std::string(e.what()),
                  Win32ErrorText("Impossible de lire le chemin du programme :", e.Code()));
    }
}

TEST(AppPaths, FilesExistAndFoldersAreNoFiles) {
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), "x");
    EXPECT_TRUE(FileExists(dir.File("a.txt")));
    EXPECT_FALSE(FileExists(dir.File("b.txt")));
    EXPECT_FALSE(FileExists(dir.Path()));
}
