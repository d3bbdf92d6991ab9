#include "maintenance/process_control.h"

#include <windows.h>
#include <tlhelp32.h>

#include "core/process_name.h"
#include "core/utf.h"
#include "win/unique_handle.h"

namespace {
// Calls `onMatch(pid)` for every process in a fresh snapshot whose executable matches `name`. Gives
// ERROR_SUCCESS, or the system's reason why no snapshot could be taken: then nothing was looked at, which
// is not the same as nothing found. The wide record is used rather than the single-byte one: matching folds
// only ASCII letters, so the outcome is the same, and names outside the ANSI code page reach the
// comparison unmangled.
template <typename F> DWORD ForEachMatchingProcess(const std::string& name, F&& onMatch) {
    UniqueSnapshot snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) {
        const DWORD code = GetLastError();
        return code != ERROR_SUCCESS ? code : static_cast<DWORD>(ERROR_GEN_FAILURE);
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (ProcessNameMatches(Narrow(entry.szExeFile), name))
            onMatch(entry.th32ProcessID);
    }
    return ERROR_SUCCESS;
}
} // namespace

bool IsProcessRunning(const std::string& name) {
    bool found = false;
    const DWORD looked = ForEachMatchingProcess(name, [&](DWORD) { found = true; });
    return found || looked != ERROR_SUCCESS;
}

bool IsServerRunning(const std::string& name, const OwnProcess& ours) {
    bool found = false;
    const DWORD looked = ForEachMatchingProcess(name, [&](DWORD pid) {
        if (!found)
            found = (ours && ours(pid)) || UniqueHandle(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    });
    return found || looked != ERROR_SUCCESS;
}

DWORD TerminateProcessesByName(const std::string& name, const OwnProcess& ours, DWORD onItsWayOutMs) {
    DWORD refusal = ERROR_SUCCESS;
    const DWORD looked = ForEachMatchingProcess(name, [&](DWORD pid) {
        UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
        if (process && TerminateProcess(process.get(), 0))
            return;
        const DWORD code = GetLastError();
        if (ours && ours(pid) && ProcessStillRuns(pid, onItsWayOutMs))
            refusal = code;
    });
    return looked != ERROR_SUCCESS ? looked : refusal;
}

DWORD EndProcessesWithin(const std::string& name, const OwnProcess& ours, DWORD timeoutMs) {
    constexpr DWORD kRetryPauseMs = 50;
    const ULONGLONG giveUpAt = GetTickCount64() + timeoutMs;
    DWORD refusal = ERROR_TIMEOUT;
    while (IsServerRunning(name, ours)) {
        if (GetTickCount64() >= giveUpAt)
            return refusal;
        refusal = TerminateProcessesByName(name, ours);
        if (refusal != ERROR_SUCCESS)
            return refusal;
        refusal = ERROR_TIMEOUT;
        if (IsServerRunning(name, ours))
            Sleep(kRetryPauseMs);
    }
    return ERROR_SUCCESS;
}

bool ProcessStillRuns(DWORD pid, DWORD waitMs) {
    const UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
    if (!process)
        return GetLastError() != ERROR_INVALID_PARAMETER;
    return WaitForSingleObject(process.get(), waitMs) != WAIT_OBJECT_0;
}
