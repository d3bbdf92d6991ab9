// Loading system libraries by full path from the system directory, under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <string>

#include "core/errors.h"
#include "win/system_dll.h"
#include "win/win32_error.h"

namespace {

std::wstring Lower(std::wstring s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(towlower(c)); });
    return s;
}

std::wstring ModulePath(HMODULE module) {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    return std::wstring(path, n);
}

std::wstring SystemDirectory() {
    wchar_t dir[MAX_PATH];
    const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
    return std::wstring(dir, n);
}

// The message the user would see, or empty when nothing was thrown.
template <typename F> std::string ErrorOf(F&& f) {
    try {
        f();
    } catch (const AppError& e) {
        return e.what();
    }
    return {};
}

TEST(SystemDll, LoadsFromTheSystemDirectory) {
    for (const char* name :
         {"bcrypt.dll", "crypt32.dll", "wintrust.dll", "shell32.dll", "ole32.dll", "ws2_32.dll"}) {
        SCOPED_TRACE(name);
        const SystemDll dll(name);
        const std::wstring path = Lower(ModulePath(dll.Handle()));
        EXPECT_EQ(path.rfind(Lower(SystemDirectory()) + L"\\", 0), 0u) << path.c_str();
    }
}

TEST(SystemDll, FailuresNameTheLibraryInFrench) {
    // The system's reason follows, and its code is kept.
    EXPECT_EQ(ErrorOf([] {
                  SystemDll("telemaint-absent.dll");
              }).rfind("Impossible de charger la bibliothèque système telemaint-absent.dll : ", 0),
              0u);
    try {
        SystemDll("telemaint-absent.dll");
        ADD_FAILURE() << "no error";
    } catch (const Win32Error& e) {
        EXPECT_EQ(e.Code(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    }

    const SystemDll dll("wintrust.dll");
    void (*function)() = nullptr;
    try {
        dll.Get(function, "NoSuchFunction");
        ADD_FAILURE() << "no error";
    } catch (const Win32Error& e) {
        EXPECT_EQ(e.Code(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
        EXPECT_EQ(std::string(e.what()),
                  "La bibliothèque système wintrust.dll n'a pas la fonction NoSuchFunction. " +
                      SystemErrorText(ERROR_PROC_NOT_FOUND));
    }
    EXPECT_EQ(function, nullptr);
}

} // namespace
