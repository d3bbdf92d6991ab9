#include "update/lock_retry.h"

#include "win/win32_error.h"

namespace {
constexpr int kTries = 10;
constexpr DWORD kRetryMs = 500;

// Whether a failure with this error code may pass by itself (another program's passing lock).
bool MayPass(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
}
// The pause between two tries; when the system refuses that wait, a pause all the same.
WaitResult Pause(const Wait& wait) {
    try {
        return wait(nullptr, kRetryMs);
    } catch (const Win32Error&) {
        Sleep(kRetryMs);
        return WaitResult::TimedOut;
    }
}
} // namespace

StepResult RetryWhileLocked(const std::function<bool()>& step, const Wait& wait) {
    for (int attempt = 1;; ++attempt) {
        if (step())
            return {StepEnd::Done, ERROR_SUCCESS};
        const DWORD why = GetLastError();
        if (!MayPass(why) || attempt == kTries)
            return {StepEnd::Failed, why};
        // Windows may end the process at any moment now: better stopped where all is whole.
        if (Pause(wait) == WaitResult::Quit)
            return {StepEnd::Quitting, why};
    }
}

StepResult DeleteWhileLocked(const std::wstring& path, const Wait& wait) {
    return RetryWhileLocked(
        [&] { return DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND; }, wait);
}
