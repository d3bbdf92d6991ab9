#include "maintenance/server_process.h"

#include <shellapi.h>

#include "core/utf.h"
#include "win/system_libraries.h"
#include "win/win32_error.h"

UniqueHandle LaunchThroughShell(const std::string& path, const std::string& parameters,
                                const std::string& failureContext) {
    const std::wstring file = Widen(path);
    const std::wstring arguments = Widen(parameters);
    SHELLEXECUTEINFOW launch{};
    launch.cbSize = sizeof launch;
    // The failure is reported in the program's own French box, with the reason the shell gives back.
    launch.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    launch.lpFile = file.c_str();
    launch.lpParameters = arguments.c_str();
    launch.nShow = SW_SHOWNORMAL;
    const auto& shell = Shell32();
    if (!shell.ShellExecuteExW(&launch)) {
        const DWORD code = GetLastError();
        throw Win32Error(failureContext, code, path);
    }
    return UniqueHandle(launch.hProcess);
}

bool ServerJob::Adopt(HANDLE process) noexcept {
    if (!job_) {
        job_.reset(CreateJobObjectW(nullptr, nullptr));
        if (!job_ || !SetEndsWithProgram(endsWithProgram_)) {
            job_.reset();
            return false;
        }
    }
    return AssignProcessToJobObject(job_.get(), process) != 0;
}

void ServerJob::LetLiveOn() noexcept {
    if (SetEndsWithProgram(false))
        endsWithProgram_ = false;
}

void ServerJob::EndWithProgram() noexcept {
    if (SetEndsWithProgram(true))
        endsWithProgram_ = true;
}

bool ServerJob::SetEndsWithProgram(bool ends) noexcept {
    if (!job_)
        return true;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = ends ? JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE : 0;
    return SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits) !=
           0;
}
