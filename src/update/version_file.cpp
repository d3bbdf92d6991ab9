#include "update/version_file.h"

#include <windows.h>

#include <functional>

#include "core/profile_file.h"
#include "core/utf.h"
#include "update/lock_retry.h"
#include "win/unique_handle.h"
#include "win/win32_error.h"

namespace {
// The largest version file read: far beyond a few lines, and within what a read of one block gives.
constexpr LONGLONG kMaxVersionFileBytes = 16LL * 1024 * 1024;

// The whole file; a scanner may hold it meanwhile, as the profile functions allow.
std::string ReadWholeFile(const std::string& path) {
    const std::string context = "Impossible de lire " + path;
    const UniqueFile file(CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        ThrowLastError(context);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size))
        ThrowLastError(context);
    if (size.QuadPart > kMaxVersionFileBytes)
        throw Win32Error(context, ERROR_FILE_TOO_LARGE);
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes.empty() &&
        !ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
        ThrowLastError(context);
    bytes.resize(read);
    return bytes;
}
// Rewrites `path` without the UTF-8 mark it starts with, if any. False, with the system's reason, when it
// cannot.
bool DropUtf8Mark(const std::wstring& path) {
    constexpr char kMark[] = "\xEF\xBB\xBF";
    std::string bytes;
    {
        const UniqueFile file(
            CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        LARGE_INTEGER size{};
        if (!file || !GetFileSizeEx(file.get(), &size))
            return false;
        if (size.QuadPart < 3 || size.QuadPart > kMaxVersionFileBytes)
            return true;
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        if (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
            return false;
        bytes.resize(read);
    }
    if (bytes.compare(0, 3, kMark) != 0)
        return true;
    const UniqueFile file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, 0, nullptr));
    DWORD written = 0;
    const auto size = static_cast<DWORD>(bytes.size() - 3);
    return file && WriteFile(file.get(), bytes.data() + 3, size, &written, nullptr) && written == size;
}
} // namespace

std::optional<std::string> ReadVersionEntry(const std::string& path) {
    // Windows' own reader would lose a [GLOBAL] header on a first line behind a UTF-8 mark (Notepad's way
    // of saving for years): the version would read as empty, and an update go unnoticed.
    return ReadProfileString(ReadWholeFile(path), "GLOBAL", "VERSION");
}

std::string ReadVersion(const std::string& path) {
    try {
        return ReadVersionEntry(path).value_or("");
    } catch (const Win32Error&) {
        return "";
    }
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
        // Behind a UTF-8 mark Windows' writer would not see the first line's [GLOBAL], and would add a
        // second section that no reader takes: the old version would stay, and each F6 install again.
        step([&] { return DropUtf8Mark(temp); });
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
