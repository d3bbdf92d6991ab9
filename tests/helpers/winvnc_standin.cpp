// Stand-in for the remote-control server winvnc.exe, for tests and demonstrations: it connects
// nowhere. It writes how it started to "<own file name>.startup" beside itself (its current folder, then
// "job" or "no job": whether it was in a job as it began to run), then its command line, exactly as its
// process received it, in UTF-8 to "<own file name>.cmdline", and waits until it is ended.
//
// With "-unendable" among its parameters it first takes the right to end it away from everyone,
// as a server started under another account would be to this program; whoever started it keeps
// the handle it got at creation and ends it through that.
#include <windows.h>
#include <aclapi.h>

#include <string>

#include "core/utf.h"
#include "win/app_paths.h"
#include "win/unique_handle.h"

namespace {
bool DenyTerminationToEveryone() {
    // An empty access list grants nothing to anyone.
    ACL acl;
    if (!InitializeAcl(&acl, sizeof acl, ACL_REVISION))
        return false;
    return SetSecurityInfo(GetCurrentProcess(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                           &acl, nullptr) == ERROR_SUCCESS;
}

// Written to a temporary name first, so that a reader never sees half a record.
bool WriteRecord(const std::string& record, const std::string& bytes) {
    const std::string partial = record + ".part";
    {
        UniqueFile f(
            CreateFileW(Widen(partial).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD written = 0;
        if (!f || !WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
            return false;
    }
    return MoveFileExW(Widen(partial).c_str(), Widen(record).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

std::string StartupRecord() {
    BOOL inJob = FALSE;
    IsProcessInJob(GetCurrentProcess(), nullptr, &inJob);
    std::wstring folder(MAX_PATH, L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    return Narrow(folder) + "\n" + (inJob ? "job" : "no job");
}
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const std::string startup = StartupRecord(); // before anything else it does
    const std::wstring commandLine = GetCommandLineW();
    if (commandLine.find(L" -unendable") != std::wstring::npos && !DenyTerminationToEveryone())
        return 2;
    try {
        const std::string self = ExecutablePath();
        if (!WriteRecord(self + ".startup", startup) || !WriteRecord(self + ".cmdline", Narrow(commandLine)))
            return 1;
    } catch (const std::exception&) {
        return 1;
    }
    Sleep(INFINITE);
    return 0;
}
