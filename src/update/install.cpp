#include "update/install.h"

#include <windows.h>

#include "core/utf.h"
#include "ui/message_pump.h"
#include "win/app_paths.h"
#include "win/win32_error.h"

namespace {
// A virus scanner opens a freshly written executable for a moment, and a rename or delete fails while it
// does (sharing violation, or access denied): such a lock is waited out for a few seconds.
constexpr int kTries = 10;
constexpr DWORD kRetryMs = 500;

bool MayPass(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// Lets the window handle its events for kRetryMs between two tries. Once WM_QUIT has come (posted again for
// the outer loop), it only sleeps: the install is finished or undone before the program ends.
class RetryPause {
public:
    void operator()() {
        if (!quitting_ && PumpMessagesUntil(nullptr, kRetryMs) != PumpResult::Quit)
            return;
        quitting_ = true;
        Sleep(kRetryMs);
    }

private:
    bool quitting_ = false;
};

// Renames with write-through: the rename is on the disk when the call returns, not only in the cache.
bool Rename(const std::wstring& from, const std::wstring& to) {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}
} // namespace

std::string SetAsidePath(const std::string& exePath) {
    return exePath + "1";
}

Failure InstallExecutable(const std::string& exePath, const std::string& newFile) {
    const std::wstring exe = Widen(exePath);
    const std::wstring aside = Widen(SetAsidePath(exePath));
    const std::wstring update = Widen(newFile);
    RetryPause pause;

    // A rename fails when its target exists, and an earlier update's copy normally survives until now.
    if (FileExists(SetAsidePath(exePath))) {
        for (int attempt = 1; !DeleteFileW(aside.c_str()); ++attempt) {
            if (!MayPass(GetLastError()) || attempt == kTries)
                return FailureText{install_summary::kOldCopyStays,
                                   LastErrorText("Mise à jour impossible : l'ancienne copie \"" +
                                                 SetAsidePath(exePath) + "\" ne peut être supprimée.")};
            pause();
        }
    }

    // Windows cannot replace a running program's file in one step: it may be renamed, not overwritten.
    // Between the two renames no file bears the program's name, so nothing else happens there, not even
    // a retry: when the new file cannot be moved in, the old one is put back at once, and the pair is
    // tried again after the pause. A power cut in that window leaves the old program under the set-aside
    // name, which the user can rename back.
    for (int attempt = 1;; ++attempt) {
        if (!Rename(exe, aside)) {
            const DWORD why = GetLastError();
            if (MayPass(why) && attempt < kTries) {
                pause();
                continue;
            }
            return FailureText{install_summary::kProgramStays,
                               Win32ErrorText("Mise à jour impossible : le programme \"" + exePath +
                                                  "\" ne peut être renommé.",
                                              why)};
        }
        if (Rename(update, exe))
            break;
        const DWORD why = GetLastError();
        // Putting back can meet a lock too (a scanner that follows the renamed file): it is waited out
        // without letting the window run, for the program has no name meanwhile.
        bool putBack = Rename(aside, exe);
        for (int again = 1; !putBack && MayPass(GetLastError()) && again < kTries; ++again) {
            Sleep(kRetryMs);
            putBack = Rename(aside, exe);
        }
        if (!putBack) {
            const DWORD putBackError = GetLastError();
            return FailureText{
                install_summary::kProgramRenamed,
                Win32ErrorText("Mise à jour impossible : la nouvelle version ne peut être mise en place", why,
                               " et l'ancien programme est resté sous le nom \"" + SetAsidePath(exePath) +
                                   "\".",
                               putBackError)};
        }
        if (!MayPass(why) || attempt == kTries)
            return FailureText{
                install_summary::kNewVersionOut,
                Win32ErrorText("Mise à jour impossible : la nouvelle version ne peut être mise en place.",
                               why)};
        pause();
    }
    DeleteFileW(aside.c_str()); // fails while the old program runs: the next start removes it
    return std::nullopt;
}

void RemoveSetAsideCopy(const std::string& exePath) {
    DeleteFileW(Widen(SetAsidePath(exePath)).c_str());
}
