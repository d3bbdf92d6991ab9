#include "update/version_file.h"

#include <windows.h>

#include <functional>

#include "core/utf.h"
#include "update/lock_retry.h"
#include "win/unique_handle.h"
#include "win/win32_error.h"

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

std::string VersionTempPath(const std::string& path) {
    return path + ".new";
}

void WriteVersion(const std::string& path, const std::string& version, const Wait& wait) {
    // The profile functions rewrite a file in place, so that a power cut in the middle leaves it empty or
    // half written. They write into a copy instead, which reaches the disk before one rename, written
    // through, puts it over the file: the old file or the new one survives, whole.
    const std::wstring file = Widen(path);
    const std::wstring temp = Widen(VersionTempPath(path));
    const auto fail = [&](DWORD code) {
        // The first failure is the one worth telling: a copy that cannot go either is left to the next
        // write, which starts by replacing it.
        DeleteFileW(temp.c_str());
        throw Win32Error("Impossible d'écrire dans " + path, code);
    };
    // A scanner reads a freshly written file, the copy or the file itself, and holds it meanwhile.
    const auto step = [&](const std::function<bool()>& attempt) {
        if (const StepResult result = RetryWhileLocked(attempt, wait); result.end != StepEnd::Done)
            fail(result.error);
    };
    // A read-only file refuses the profile functions' write; the rename below would not ask (under Wine).
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        fail(ERROR_ACCESS_DENIED);
    bool copied = false;
    step([&] {
        copied = CopyFileW(file.c_str(), temp.c_str(), FALSE) != 0;
        return copied || GetLastError() == ERROR_FILE_NOT_FOUND;
    });
    if (copied) {
        // The copy takes the file's attributes, hidden or system say: it is made an ordinary file.
        step([&] { return SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL) != 0; });
    } else if (const StepResult removed = DeleteWhileLocked(temp, wait); removed.end != StepEnd::Done) {
        // A copy an earlier run left, when there is no file to copy, stays.
        fail(removed.error);
    }
    const std::wstring value = Widen(version);
    step([&] { return WritePrivateProfileStringW(L"GLOBAL", L"VERSION", value.c_str(), temp.c_str()) != 0; });
    step([&] {
        const UniqueFile written(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
        return written && FlushFileBuffers(written.get());
    });
    step([&] {
        return MoveFileExW(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
               0;
    });
}
