/*
 * Starts the server suspended, puts it into a job and only then lets it run, with the shell as the
 * fallback when Windows demands elevation. The first Adopt makes the job and gives it the setting
 * kept in endsWithProgram_, which LetLiveOn and EndWithProgram change later. Failing to join the
 * job is only reported in outsideJob, while failing to start or resume throws.
 */
#include "maintenance/server_process.h"

#include "core/utf.h"
#include "win/shell_launch.h"
#include "win/win32_error.h"

UniqueHandle LaunchThroughShell(const std::string& path, const std::string& parameters,
                                const std::string& failureContext) {
    return RunThroughShell({.file = path, .parameters = parameters, .giveProcess = true}, failureContext,
                           path);
}

LaunchedServer ServerJob::Launch(const std::string& path, const std::string& parameters,
                                 const std::string& failureContext, ProcessCreator create) {
    // Passed apart from the command line, so a path with blanks is not split; the command line
    // itself must be a writable buffer, since CreateProcessW may modify it.
    const std::wstring application = Widen(path);
    // What the shell writes: the program's path quoted, a blank, then the parameters as given.
    std::wstring commandLine = L"\"" + application + L"\" " + Widen(parameters);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION created{};
    // No folder given: the server starts in the program's current folder, as the shell starts it.
    if (!create(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                nullptr, &startup, &created)) {
        const DWORD code = GetLastError();
        // A program whose manifest asks for elevation: only the shell can ask the user for it.
        if (code != kErrorElevationRequired)
            throw Win32Error(failureContext, code, path);
        return {LaunchThroughShell(path, parameters, failureContext), kErrorElevationRequired};
    }
    LaunchedServer server{UniqueHandle(created.hProcess), ERROR_SUCCESS};
    const UniqueHandle thread(created.hThread);
    server.outsideJob = Adopt(server.process.get());
    if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
        // Read before TerminateProcess, which may overwrite the last error.
        const DWORD code = GetLastError();
        // Never let run, it would hold its place for nothing.
        TerminateProcess(server.process.get(), 0);
        throw Win32Error(failureContext, code, path);
    }
    return server;
}

DWORD ServerJob::Adopt(HANDLE process) noexcept {
    if (!job_) {
        job_.reset(CreateJobObjectW(nullptr, nullptr));
        // job_ must be set by now: without a job, SetEndsWithProgram reports success and does
        // nothing. A job that refuses the setting is dropped, so the next Adopt starts afresh.
        if (!job_ || !SetEndsWithProgram(endsWithProgram_)) {
            const DWORD code = GetLastError();
            job_.reset();
            return code;
        }
    }
    if (!AssignProcessToJobObject(job_.get(), process))
        return GetLastError();
    return ERROR_SUCCESS;
}

bool ServerJob::Holds(DWORD pid) const noexcept {
    if (!job_)
        return false;
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    BOOL inJob = FALSE;
    // IsProcessInJob returns whether the query worked; the answer itself is in inJob.
    return process && IsProcessInJob(process.get(), job_.get(), &inJob) && inJob;
}

void ServerJob::LetLiveOn() noexcept {
    // The flag follows only an accepted change. With no job yet, it is simply remembered for the
    // one Adopt makes.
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
    // The call replaces the job's whole set of limits, so 0 clears the kill on close.
    limits.BasicLimitInformation.LimitFlags = ends ? JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE : 0;
    return SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits) !=
           0;
}
