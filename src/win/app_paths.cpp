#include "win/app_paths.h"

#include <windows.h>

#include "core/utf.h"
#include "win/win32_error.h"

std::string ExecutablePath() {
    return ModulePath(nullptr);
}

std::string ModulePath(HMODULE module) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            ThrowLastError("Impossible de lire le chemin du programme :");
        if (n < buffer.size()) {
            buffer.resize(n);
            return Narrow(buffer);
        }
        // Cut to the buffer's size: a longer path, up to the system's limit.
        buffer.resize(buffer.size() * 2);
    }
}

bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
