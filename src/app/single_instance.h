// One running copy of the program per Windows session: two would fight over the one winvnc.exe (each
// ends the server the other started) and over the same files.
#pragma once
#include "win/unique_handle.h"

class SingleInstance {
public:
    // Claims the program's place in this session, for as long as the object lives (the program's run).
    // The claim goes with the process, so that ExitProcess after an update releases it before the user
    // starts the new program.
    SingleInstance();
    // True when another copy holds the place. A claim that could not be made for any other reason does not
    // keep the program from running.
    bool AnotherRuns() const { return anotherRuns_; }

private:
    UniqueHandle claim_;
    bool anotherRuns_ = false;
};

// Brings the main window of the copy that runs (or the modal box above it) to the front, restored if it
// was minimised; waits a few seconds for it when that copy is still starting. When no window comes (that
// copy is stuck, at a start-up error box say, or another program holds the claim), tells the user so in
// an error box and gives false. Never throws.
bool BringRunningInstanceForward() noexcept;
