#include "win/journal_file.h"

#include <algorithm>

#include "core/utf.h"
#include "win/scope_exit.h"

namespace {
// The byte that writers lock to take turns: far past any journal's end, so that a reader is never
// refused the text while a writer holds it.
constexpr DWORD kTurnOffsetHigh = 0x7FFFFFFF;
// Another program's append lasts a few milliseconds; one that holds the turn longer is stuck.
constexpr int kTurnTries = 200;
constexpr DWORD kTurnPauseMs = 10;

// Writes all of `bytes` at the file's end. A full disk may take part of a write without an error: that
// is one too.
DWORD WriteAll(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr))
            return GetLastError();
        if (written == 0)
            return ERROR_DISK_FULL;
        done += written;
    }
    return ERROR_SUCCESS;
}

DWORD MoveTo(LARGE_INTEGER at, HANDLE file) {
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) ? ERROR_SUCCESS : GetLastError();
}

// Copies the journal's `size` bytes to `olderPath`, on the disk before the journal is emptied: a power cut
// in between leaves the lines twice, never nowhere.
DWORD CopyAside(HANDLE journal, uint64_t size, const std::string& olderPath) {
    const UniqueFile older(CreateFileW(Widen(olderPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!older)
        return GetLastError();
    if (const DWORD moved = MoveTo(LARGE_INTEGER{}, journal); moved != ERROR_SUCCESS)
        return moved;
    std::string chunk(size_t{64} * 1024, '\0');
    for (uint64_t left = size; left > 0;) {
        DWORD read = 0;
        const auto want = static_cast<DWORD>(std::min<uint64_t>(left, chunk.size()));
        if (!ReadFile(journal, chunk.data(), want, &read, nullptr))
            return GetLastError();
        if (read == 0)
            break; // shorter than it said: another program cannot have cut it, but nothing more is there
        if (const DWORD written = WriteAll(older.get(), chunk.substr(0, read)); written != ERROR_SUCCESS)
            return written;
        left -= read;
    }
    return FlushFileBuffers(older.get()) ? ERROR_SUCCESS : GetLastError();
}

// The journal's last byte, or 0 for an empty one.
DWORD LastByte(HANDLE file, uint64_t size, char& last) {
    last = 0;
    if (size == 0)
        return ERROR_SUCCESS;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size - 1);
    if (const DWORD moved = MoveTo(at, file); moved != ERROR_SUCCESS)
        return moved;
    DWORD read = 0;
    return ReadFile(file, &last, 1, &read, nullptr) ? ERROR_SUCCESS : GetLastError();
}

DWORD AppendHoldingTheTurn(HANDLE file, const std::string& olderPath, const std::string& line,
                           uint64_t maxBytes) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size))
        return GetLastError();
    char last = 0;
    if (const DWORD read = LastByte(file, static_cast<uint64_t>(size.QuadPart), last); read != ERROR_SUCCESS)
        return read;
    const JournalAppend plan =
        PlanJournalAppend(static_cast<uint64_t>(size.QuadPart), last, line.size(), maxBytes);
    if (plan.moveAside) {
        if (const DWORD copied = CopyAside(file, static_cast<uint64_t>(size.QuadPart), olderPath);
            copied != ERROR_SUCCESS)
            return copied;
        if (const DWORD moved = MoveTo(LARGE_INTEGER{}, file); moved != ERROR_SUCCESS)
            return moved;
        if (!SetEndOfFile(file))
            return GetLastError();
    }
    std::string bytes;
    if (plan.markFirst)
        bytes += kJournalMark;
    if (plan.breakFirst)
        bytes += "\r\n";
    bytes += line;
    LARGE_INTEGER end{};
    if (!SetFilePointerEx(file, LARGE_INTEGER{}, &end, FILE_END))
        return GetLastError();
    if (const DWORD written = WriteAll(file, bytes); written != ERROR_SUCCESS)
        return written;
    return FlushFileBuffers(file) ? ERROR_SUCCESS : GetLastError();
}

FILETIME Ahead(FILETIME at, int64_t seconds) {
    ULARGE_INTEGER value{{at.dwLowDateTime, at.dwHighDateTime}};
    value.QuadPart += static_cast<ULONGLONG>(seconds * 10'000'000);
    return FILETIME{value.LowPart, value.HighPart};
}

int64_t MinutesBetween(const SYSTEMTIME& later, const SYSTEMTIME& earlier) {
    FILETIME a, b;
    if (!SystemTimeToFileTime(&later, &a) || !SystemTimeToFileTime(&earlier, &b))
        return 0;
    const ULARGE_INTEGER x{{a.dwLowDateTime, a.dwHighDateTime}}, y{{b.dwLowDateTime, b.dwHighDateTime}};
    return (static_cast<int64_t>(x.QuadPart) - static_cast<int64_t>(y.QuadPart)) / 600'000'000;
}
} // namespace

LocalTime LocalTimeIn(int64_t secondsAhead) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const FILETIME then = Ahead(now, secondsAhead);
    SYSTEMTIME utc{}, local{};
    FileTimeToSystemTime(&then, &utc);
    // The offset of that moment, summer time or not, rather than today's.
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        local = utc;
    return LocalTime{local.wYear,
                     local.wMonth,
                     local.wDay,
                     local.wHour,
                     local.wMinute,
                     local.wSecond,
                     static_cast<int>(MinutesBetween(local, utc))};
}

DWORD AppendJournalLine(const std::string& path, const std::string& olderPath, const std::string& line,
                        uint64_t maxBytes) {
    // Shared with every other writer and reader (Notepad, a second session's program), for one line.
    const UniqueFile file(CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return GetLastError();
    OVERLAPPED turn{};
    turn.OffsetHigh = kTurnOffsetHigh;
    for (int tries = 0;; ++tries) {
        if (LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &turn))
            break;
        const DWORD refused = GetLastError();
        if (refused != ERROR_LOCK_VIOLATION || tries == kTurnTries)
            return refused;
        Sleep(kTurnPauseMs);
    }
    const DWORD appended = AppendHoldingTheTurn(file.get(), olderPath, line, maxBytes);
    UnlockFileEx(file.get(), 0, 1, 0, &turn);
    return appended;
}

DWORD CreateJournalIfMissing(const std::string& path) {
    const UniqueFile file(CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file ? ERROR_SUCCESS : GetLastError();
}

DWORD ChannelMarker::Hold(const std::string& path, const std::string& content) {
    Release();
    // Readable by others, but neither written nor removed while it is held.
    UniqueFile file(CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (!file)
        return GetLastError();
    DWORD result = WriteAll(file.get(), content);
    if (result == ERROR_SUCCESS && !FlushFileBuffers(file.get()))
        result = GetLastError();
    if (result != ERROR_SUCCESS) {
        file.reset();
        DeleteFileW(Widen(path).c_str());
        return result;
    }
    file_ = std::move(file);
    path_ = path;
    return ERROR_SUCCESS;
}

void ChannelMarker::Release() {
    if (!file_)
        return;
    file_.reset();
    DeleteFileW(Widen(path_).c_str());
    path_.clear();
}

std::vector<std::string> TakeLeftMarkers(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> contents;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(Widen(folder + prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return contents;
    const ScopeExit closeSearch([search] { FindClose(search); });
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        // A marker still held refuses this: its program runs, and its channel with it. Of two programs
        // starting at once, one takes a left marker, and the other is refused.
        const UniqueFile marker(CreateFileW(Widen(folder).append(found.cFileName).c_str(), GENERIC_READ | DELETE,
                                            0, nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        if (!marker)
            continue;
        char text[128];
        DWORD read = 0;
        if (ReadFile(marker.get(), text, sizeof text, &read, nullptr))
            contents.emplace_back(text, read);
    } while (FindNextFileW(search, &found));
    return contents;
}
