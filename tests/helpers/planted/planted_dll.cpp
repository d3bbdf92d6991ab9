// A DLL that, when loaded, leaves an empty file "<its own path>.loaded" beside itself. The end-to-end
// tests plant copies of it beside the program under the names of the system libraries the program
// loads, to see whether any copy is ever run. It exports nothing: a program that imported one of
// those names at load time would still start under Wine (which stubs missing imports), and mark it.
#include <windows.h>

#include <string>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    std::wstring path(MAX_PATH, L'\0');
    const DWORD n = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0 || n >= path.size())
        return TRUE;
    path.resize(n);
    path += L".loaded";
    const HANDLE marker = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (marker != INVALID_HANDLE_VALUE)
        CloseHandle(marker);
    return TRUE;
}
