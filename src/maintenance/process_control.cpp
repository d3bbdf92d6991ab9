#include "maintenance/process_control.h"

#include <windows.h>
#include <tlhelp32.h>

#include "core/process_name.h"
#include "core/utf.h"
#include "win/unique_handle.h"

namespace {
// Calls `onMatch(pid)` for every process in a fresh snapshot whose executable matches `name`.
// The wide record is used rather than the single-byte one: matching folds only ASCII letters, so the
// outcome is the same, and names outside the ANSI code page reach the comparison unmangled.
template <typename F> void ForEachMatchingProcess(const std::string& name, F&& onMatch) {
    UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (ProcessNameMatches(Narrow(entry.szExeFile), name))
            onMatch(entry.th32ProcessID);
    }
}
} // namespace

bool IsProcessRunning(const std::string& name) {
    bool found = false;
    ForEachMatchingProcess(name, [&](DWORD) { found = true; });
    return found;
}

bool TerminateProcessesByName(const std::string& name) {
    bool lastResult = false;
    ForEachMatchingProcess(name, [&](DWORD pid) {
        UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
        // A process we may not end (another account's) is passed over.
        if (process)
            lastResult = TerminateProcess(process.get(), 0) != 0;
    });
    return lastResult;
}

bool EndProcessesWithin(const std::string& name, DWORD timeoutMs) {
    constexpr DWORD kRetryPauseMs = 50;
    const ULONGLONG giveUpAt = GetTickCount64() + timeoutMs;
    while (IsProcessRunning(name)) {
        if (GetTickCount64() >= giveUpAt)
            return false;
        TerminateProcessesByName(name);
        if (IsProcessRunning(name))
            Sleep(kRetryPauseMs);
    }
    return true;
}
