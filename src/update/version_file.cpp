#include "update/version_file.h"

#include <windows.h>

#include <functional>

#include "core/profile_file.h"
#include "core/utf.h"
#include "update/lock_retry.h"
#include "win/unique_handle.h"
#include "win/win32_error.h"

namespace {
// The largest version file read from the disk: far beyond a few lines, and within what a read of one block
// gives. Not the cap on what a server may send (build_settings::kMaxVersionFileBytes, far smaller): the
// installed file may have been written by other hands.
constexpr LONGLONG kMaxVersionFileOnDiskBytes = 16LL * 1024 * 1024;

// The whole file into `bytes`; a scanner may hold it meanwhile, as the profile functions allow. False,
// with the system's reason as the last error, when it cannot be read.
bool ReadAll(const std::wstring& path, std::string& bytes) {
    bytes.clear();
    const UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size))
        return false;
    if (size.QuadPart > kMaxVersionFileOnDiskBytes) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        return false;
    }
    bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes.empty() &&
        !ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
        return false;
    bytes.resize(read);
    return true;
}

// A new file at `path` holding `bytes`, on the disk when this returns true. False, with the system's
// reason as the last error, when it cannot be made whole.
bool WriteDurably(const std::wstring& path, const std::string& bytes) {
    const UniqueFile file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    const auto size = static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (size != 0 && !WriteFile(file.get(), bytes.data(), size, &written, nullptr))
        return false;
    // A full tmpfs under Wine takes fewer bytes than asked and says so by no error code of its own.
    if (written != size) {
        SetLastError(ERROR_DISK_FULL);
        return false;
    }
    return FlushFileBuffers(file.get()) != 0;
}
} // namespace

std::optional<std::string> ReadVersionEntry(const std::string& path) {
    const std::string context = "Impossible de lire " + path;
    std::string bytes;
    if (!ReadAll(Widen(path), bytes))
        ThrowLastError(context);
    // Windows' own reader would lose a [GLOBAL] header on a first line behind a UTF-8 mark (Notepad's way
    // of saving for years): the version would read as empty, and an update go unnoticed.
    return ReadProfileString(bytes, "GLOBAL", "VERSION");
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
    // Rewritten in place, a file that a power cut reaches in the middle is left empty or half written. The
    // new file goes into a copy instead, which reaches the disk before one rename, written through, puts it
    // over the file: the old file or the new one survives, whole.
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
    // A read-only file is not to be written; the rename below would not ask (under Wine).
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        fail(ERROR_ACCESS_DENIED);
    // The file as it stands, none giving a new one. The program writes it as it reads it (core/
    // profile_file.h): Windows' writer would not see a first line's [GLOBAL] behind a UTF-8 mark, and
    // would add a second section that no reader takes, so that the old version stays and each F6
    // installs again.
    std::string bytes;
    step([&] { return ReadAll(file, bytes) || GetLastError() == ERROR_FILE_NOT_FOUND; });
    const std::string written = SetProfileString(bytes, "GLOBAL", "VERSION", version);
    step([&] { return WriteDurably(temp, written); });
    step([&] {
        return MoveFileExW(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
               0;
    });
}
