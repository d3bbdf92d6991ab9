// Putting a downloaded executable in place of the running one.
#pragma once
#include <string>

#include "core/errors.h"
#include "update/held_update.h"
#include "update/wait.h"

// The old executable is set aside as exePath + "1" rather than deleted: Windows lets a running
// program's file be renamed but not removed.
std::string SetAsidePath(const std::string& exePath);

// Replaces `exePath` with the held `update`: removes a set-aside copy left by an earlier update, sets
// the executable aside, moves the update in through its handle, and tries to delete the set-aside copy
// (which fails while the old program runs; the next start removes it). The renames are written through
// to the disk. When the update cannot be moved in, the old executable is put back. A step that fails
// with a sharing violation or access denied is tried again as update/lock_retry.h says, pausing with
// `wait` (the window's pump: the window handles its events meanwhile); once that reports the program
// quitting, it stops there, with the old program in place (kInterrupted). Putting the old program back
// only sleeps between its tries. Gives nothing on success, else a short line saying what failed and the whole
// account (the paths and the system's reason), the update still held where it was; never throws.
[[nodiscard]] Failure InstallExecutable(const std::string& exePath, HeldUpdate& update, const Wait& wait);

// Deletes the set-aside copy that the last update left beside `exePath`, if any. Called at start-up,
// when the old program no longer runs. Never throws; a copy that cannot be deleted stays.
void RemoveSetAsideCopy(const std::string& exePath);
