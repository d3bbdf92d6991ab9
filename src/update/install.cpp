#include "update/install.h"

#include <windows.h>

#include "core/utf.h"
#include "win/app_paths.h"
#include "win/win32_error.h"

std::string SetAsidePath(const std::string& exePath) {
    return exePath + "1";
}

Failure InstallExecutable(const std::string& exePath, const std::string& newFile) {
    const std::wstring exe = Widen(exePath);
    const std::wstring aside = Widen(SetAsidePath(exePath));
    const std::wstring update = Widen(newFile);

    // A rename fails when its target exists, and an earlier update's copy normally survives until now.
    if (FileExists(SetAsidePath(exePath)) && !DeleteFileW(aside.c_str()))
        return FailureText{install_summary::kOldCopyStays,
                           LastErrorText("Mise à jour impossible : l'ancienne copie \"" +
                                         SetAsidePath(exePath) + "\" ne peut être supprimée.")};
    if (!MoveFileW(exe.c_str(), aside.c_str()))
        return FailureText{
            install_summary::kProgramStays,
            LastErrorText("Mise à jour impossible : le programme \"" + exePath + "\" ne peut être renommé.")};
    if (!MoveFileW(update.c_str(), exe.c_str())) {
        const DWORD why = GetLastError();
        if (!MoveFileW(aside.c_str(), exe.c_str())) {
            const DWORD putBack = GetLastError();
            return FailureText{
                install_summary::kProgramRenamed,
                Win32ErrorText("Mise à jour impossible : la nouvelle version ne peut être mise en "
                               "place (" +
                                   SystemErrorText(why) + ") et l'ancien programme est resté sous le nom \"" +
                                   SetAsidePath(exePath) + "\".",
                               putBack)};
        }
        return FailureText{
            install_summary::kNewVersionOut,
            Win32ErrorText("Mise à jour impossible : la nouvelle version ne peut être mise en place.", why)};
    }
    DeleteFileW(aside.c_str()); // fails while the old program runs: the next start removes it
    return std::nullopt;
}

void RemoveSetAsideCopy(const std::string& exePath) {
    DeleteFileW(Widen(SetAsidePath(exePath)).c_str());
}
