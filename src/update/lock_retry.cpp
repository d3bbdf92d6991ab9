#include "update/lock_retry.h"

#include "ui/message_pump.h"
#include "win/win32_error.h"

namespace {
constexpr int kTries = 10;
constexpr DWORD kRetryMs = 500;

// Whether a failure with this error code may pass by itself (another program's passing lock).
bool MayPass(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
}
// The pause between two tries, the window handling its events; when the system refuses that wait, a
// pause all the same.
PumpResult PauseWithEvents() {
    try {
        return PumpMessagesUntil(nullptr, kRetryMs);
    } catch (const Win32Error&) {
        Sleep(kRetryMs);
        return PumpResult::TimedOut;
    }
}
} // namespace

StepResult RetryWhileLocked(const std::function<bool()>& step, BetweenTries between) {
    for (int attempt = 1;; ++attempt) {
        if (step())
            return StepResult::Done;
        const DWORD why = GetLastError();
        if (!MayPass(why) || attempt == kTries)
            return StepResult::Failed;
        if (between == BetweenTries::Wait) {
            Sleep(kRetryMs);
        } else if (PauseWithEvents() == PumpResult::Quit) {
            // Windows may end the process at any moment now: better stopped where all is whole.
            SetLastError(why);
            return StepResult::Quitting;
        }
        SetLastError(why); // what the window did meanwhile may have changed it
    }
}

StepResult DeleteWhileLocked(const std::wstring& path) {
    return RetryWhileLocked(
        [&] { return DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND; });
}
