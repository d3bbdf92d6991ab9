#include "update/install.h"

#include <windows.h>

#include "core/update_lines.h"
#include "core/utf.h"
#include "update/lock_retry.h"
#include "update/wait.h"
#include "win/app_paths.h"
#include "win/win32_error.h"

namespace {
// Renames with write-through: the rename is on the disk when the call returns, not only in the cache.
bool Rename(const std::wstring& from, const std::wstring& to) {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

// `why`: the last error of the step that was stopped.
FailureText Interrupted(const std::string& exePath, DWORD why) {
    return FailureText{update_line::kInterrupted,
                       Win32ErrorText("Mise à jour interrompue : le programme se ferme et \"" + exePath +
                                          "\" reste en place.",
                                      why)};
}

// A rename fails when its target exists, and an earlier update's copy normally survives until now.
Failure RemoveOldCopy(const std::string& exePath, const Wait& wait) {
    if (!FileExists(SetAsidePath(exePath)))
        return std::nullopt;
    const std::wstring aside = Widen(SetAsidePath(exePath));
    const StepResult result = RetryWhileLocked([&] { return DeleteFileW(aside.c_str()) != 0; }, wait);
    switch (result.end) {
    case StepEnd::Done:
        return std::nullopt;
    case StepEnd::Quitting:
        return Interrupted(exePath, result.error);
    case StepEnd::Failed:
        break;
    }
    return FailureText{update_line::kOldCopyStays,
                       Win32ErrorText("Mise à jour impossible : l'ancienne copie \"" + SetAsidePath(exePath) +
                                          "\" ne peut être supprimée.",
                                      result.error)};
}

// Windows cannot replace a running program's file in one step: it may be renamed, not overwritten.
// Between the two renames no file bears the program's name, so nothing else happens there: when the
// update cannot be moved in, the old program is put back at once. A power cut in that window leaves
// the old program under the set-aside name, which the user can rename back.
Failure SwapIn(const std::string& exePath, HeldUpdate& update, const Wait& wait) {
    const std::wstring exe = Widen(exePath);
    const std::wstring aside = Widen(SetAsidePath(exePath));
    const StepResult setAside = RetryWhileLocked([&] { return Rename(exe, aside); }, wait);
    switch (setAside.end) {
    case StepEnd::Done:
        break;
    case StepEnd::Quitting:
        return Interrupted(exePath, setAside.error);
    case StepEnd::Failed:
        return FailureText{
            update_line::kProgramStays,
            Win32ErrorText("Mise à jour impossible : le programme \"" + exePath + "\" ne peut être renommé.",
                           setAside.error)};
    }
    const DWORD why = update.MoveTo(exePath);
    if (why == ERROR_SUCCESS)
        return std::nullopt;
    // Putting back can meet a lock too (a scanner that follows the renamed file): it is waited out
    // without letting the window run, for the program has no name meanwhile.
    if (const StepResult putBack = RetryWhileLocked([&] { return Rename(aside, exe); }, PlainWait);
        putBack.end != StepEnd::Done) {
        return FailureText{
            update_line::kProgramRenamed,
            Win32ErrorText("Mise à jour impossible : la nouvelle version ne peut être mise en place", why,
                           " et l'ancien programme est resté sous le nom \"" + SetAsidePath(exePath) + "\".",
                           putBack.error)};
    }
    return FailureText{
        update_line::kNewVersionOut,
        Win32ErrorText("Mise à jour impossible : la nouvelle version ne peut être mise en place.", why)};
}
} // namespace

std::string SetAsidePath(const std::string& exePath) {
    return exePath + "1";
}

Failure InstallExecutable(const std::string& exePath, HeldUpdate& update, const Wait& wait) {
    if (Failure failure = RemoveOldCopy(exePath, wait))
        return failure;
    if (Failure failure = SwapIn(exePath, update, wait))
        return failure;
    RemoveSetAsideCopy(exePath); // fails while the old program runs: the next start removes it
    return std::nullopt;
}

void RemoveSetAsideCopy(const std::string& exePath) {
    DeleteFileW(Widen(SetAsidePath(exePath)).c_str());
}
