// The remote-control server's process: launched through the shell, and tied to the program's life by a
// job, so that the server does not stay connected to the support server, with no countdown and no window
// to end it, once the program has died (a crash, "End task", a kill).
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

// A job whose processes end when its handle is closed: Windows closes it when the program ends, however it
// ends. Made at the first Adopt and kept until this object goes. Never throws.
class ServerJob {
public:
    // Puts the process into the job, making the job first. False when the process cannot join: the job
    // cannot be made, the system refuses a job inside another (before Windows 8), the process already
    // belongs to a job of another tree, it has ended, or the handle lacks the rights. The process then
    // runs as it would without a job, and nothing ends it when the program dies.
    bool Adopt(HANDLE process) noexcept;

    // Lets the job's processes live on after the program, for a way out on which the server is to keep
    // running; EndWithProgram undoes it when that way out does not come. Windows is not known to refuse
    // either change to a job of our own (the handle has every right); should it, the processes keep the
    // setting they had.
    void LetLiveOn() noexcept;
    void EndWithProgram() noexcept;
    // Whether the job's processes, and those it takes later, outlive the program.
    bool LetsLiveOn() const { return !endsWithProgram_; }

private:
    bool SetEndsWithProgram(bool ends) noexcept;

    UniqueHandle job_;
    bool endsWithProgram_ = true; // what a job made later is given
};
