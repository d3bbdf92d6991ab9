#include "update/version_file.h"

#include <windows.h>

#include "core/errors.h"
#include "core/utf.h"

namespace {
// The longest version text read, with its terminating null.
constexpr DWORD kVersionBufferChars = 2048;
} // namespace

std::string ReadVersion(const std::string& path) {
    wchar_t buffer[kVersionBufferChars];
    const DWORD n = GetPrivateProfileStringW(L"GLOBAL", L"VERSION", L"", buffer, kVersionBufferChars,
                                             Widen(path).c_str());
    return Narrow(std::wstring_view(buffer, n));
}

void WriteVersion(const std::string& path, const std::string& version) {
    if (!WritePrivateProfileStringW(L"GLOBAL", L"VERSION", Widen(version).c_str(), Widen(path).c_str()))
        throw AppError("Impossible d'écrire dans " + path);
}
