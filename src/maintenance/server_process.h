// The remote-control server's process: started inside a job of the program's, so that the server does not
// stay connected to the support server, with no countdown and no window to end it, once the program has
// died (a crash, "End task", a kill).
#pragma once
#include <windows.h>

#include <string>

#include "win/unique_handle.h"

// Launches `path` with `parameters` through the shell (its default action, no owner window, shown
// normally, none of the shell's own error boxes) and gives the started process's handle; empty when the
// shell started the program without a process to give. Throws Win32Error, `failureContext` followed by
// the system's reason (naming `path` where it names a file), when the shell cannot launch it: a missing
// file, one that is not a program, one that a policy or a scanner blocks. Throws AppError when the shell
// cannot be loaded.
UniqueHandle LaunchThroughShell(const std::string& path, const std::string& parameters,
                                const std::string& failureContext);

// ERROR_ELEVATION_REQUIRED, which MinGW's headers lack: the program's manifest asks for elevation.
inline constexpr DWORD kErrorElevationRequired = 740;

// Windows' CreateProcessW; tests give their own to stand for an answer Wine never gives.
using ProcessCreator = decltype(&::CreateProcessW);

// A server started by ServerJob::Launch.
struct LaunchedServer {
    UniqueHandle process; // empty when the shell started it without a process to give
    // Why it runs outside the job, the system's reason (kErrorElevationRequired after the shell's launch):
    // it is then not ended with the program. ERROR_SUCCESS when it runs inside.
    DWORD outsideJob = ERROR_SUCCESS;
};

// A job whose processes end when its handle is closed: Windows closes it when the program ends, however it
// ends. Made at the first Launch or Adopt and kept until this object goes.
class ServerJob {
public:
    // Starts `path` with the command line the shell gives it (the path quoted, a blank, then `parameters`),
    // in the program's current folder, shown normally, as the shell would; but suspended, put into the job,
    // and only then let run, so that nothing it starts escapes the job. Where Windows asks for elevation,
    // the shell launches it instead (LaunchThroughShell, which asks the user), outside the job. A process
    // that cannot join runs all the same: the channel the user asked for matters more than the guarantee
    // at the program's end; the result says so. Throws Win32Error `failureContext` followed by the system's
    // reason (naming `path` where it names a file) when it cannot be started, or not let run (it is then
    // ended); as LaunchThroughShell after a refusal for elevation.
    LaunchedServer Launch(const std::string& path, const std::string& parameters,
                          const std::string& failureContext, ProcessCreator create = &::CreateProcessW);

    // Puts a running process into the job, making the job first. ERROR_SUCCESS when it joined, else the
    // system's reason why it could not: the job cannot be made, the system refuses a job inside another
    // (before Windows 8), the process already belongs to a job of another tree, it has ended, or the
    // handle lacks the rights. The process then runs as it would without a job, and nothing ends it when
    // the program dies. Never throws.
    DWORD Adopt(HANDLE process) noexcept;

    // Lets the job's processes live on after the program, for a way out on which the server is to keep
    // running; EndWithProgram undoes it when that way out does not come. Windows is not known to refuse
    // either change to a job of our own (the handle has every right); should it, the processes keep the
    // setting they had. Never throw.
    void LetLiveOn() noexcept;
    void EndWithProgram() noexcept;
    // Whether the process `pid` belongs to the job: false when there is no job, and when the process may
    // not be looked at.
    bool Holds(DWORD pid) const noexcept;
    // Whether the job's processes, and those it takes later, outlive the program.
    bool LetsLiveOn() const { return !endsWithProgram_; }

private:
    bool SetEndsWithProgram(bool ends) noexcept;

    UniqueHandle job_;
    bool endsWithProgram_ = true; // what a job made later is given
};
