#include "win/system_dll.h"

#include "core/errors.h"
#include "core/utf.h"
#include "win/win32_error.h"

namespace {

using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);

// Present on Windows 8 and later, and on Windows 7 with update KB2533623, which also brings the
// LOAD_LIBRARY_SEARCH_* flags of LoadLibraryExW.
SetDefaultDllDirectoriesFn SetDefaultDllDirectoriesFunction() {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
                  : nullptr;
}

// Empty, with the system's reason in `error`, when the system does not say.
std::wstring SystemDirectory(DWORD& error) {
    std::wstring dir(MAX_PATH, L'\0');
    for (;;) {
        const UINT n = GetSystemDirectoryW(dir.data(), static_cast<UINT>(dir.size()));
        if (n == 0) {
            error = GetLastError();
            return {};
        }
        if (n < dir.size()) {
            dir.resize(n);
            return dir;
        }
        dir.resize(n);
    }
}

// The library, or null with the reason read at the failing call.
SystemDll::Loaded Checked(HMODULE module) {
    return {module, module ? ERROR_SUCCESS : GetLastError()};
}

SystemDll::Loaded LoadFromSystemDirectory(const char* name) {
    DWORD error = ERROR_SUCCESS;
    const std::wstring dir = SystemDirectory(error);
    if (dir.empty())
        return {nullptr, error};
    const std::wstring path = dir + L"\\" + Widen(name);
    // The library's own dependencies: from the system directory only where the system can say so;
    // elsewhere their search starts in the library's folder, the system directory, instead of the
    // program's.
    const DWORD flags =
        SetDefaultDllDirectoriesFunction() ? LOAD_LIBRARY_SEARCH_SYSTEM32 : LOAD_WITH_ALTERED_SEARCH_PATH;
    return Checked(LoadLibraryExW(path.c_str(), nullptr, flags));
}

} // namespace

void RestrictDllSearchToSystemDirectory() {
    if (const auto setDefault = SetDefaultDllDirectoriesFunction()) {
        if (setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32))
            return;
    }
    SetDllDirectoryW(L"");
}

SystemDll::SystemDll(const char* name) : SystemDll(name, LoadFromSystemDirectory(name)) {}

SystemDll::SystemDll(const char* name, Loaded loaded) : name_(name), module_(loaded.module) {
    if (!module_)
        throw Win32Error("Impossible de charger la bibliothèque système " + name_ + " :", loaded.error);
}

SystemDll SystemDll::SideBySide(const char* name) {
    const std::wstring wide = Widen(name);
    return SystemDll(name, Checked(LoadLibraryW(wide.c_str())));
}

FARPROC SystemDll::Address(const char* name) const {
    const FARPROC address = GetProcAddress(module_, name);
    if (!address) {
        const DWORD code = GetLastError();
        throw Win32Error("La bibliothèque système " + name_ + " n'a pas la fonction " + name + ".", code);
    }
    return address;
}
