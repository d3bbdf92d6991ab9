// Stand-in for the remote-control server winvnc.exe, for tests and demonstrations: it connects
// nowhere. It writes its command line, exactly as its process received it, in UTF-8 to
// "<own file name>.cmdline" beside itself, then waits until it is ended.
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
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const std::wstring commandLine = GetCommandLineW();
    if (commandLine.find(L" -unendable") != std::wstring::npos && !DenyTerminationToEveryone())
        return 2;

    const std::string bytes = Narrow(commandLine);
    const std::string record = ExecutablePath() + ".cmdline";
    // Written to a temporary name first, so that a reader never sees half a record.
    const std::string partial = record + ".part";
    {
        UniqueFile f(
            CreateFileW(Widen(partial).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD written = 0;
        if (!f || !WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
            return 1;
    }
    if (!MoveFileExW(Widen(partial).c_str(), Widen(record).c_str(), MOVEFILE_REPLACE_EXISTING))
        return 1;
    Sleep(INFINITE);
    return 0;
}
