// Putting a downloaded executable in place of the running one.
#pragma once
#include <string>

#include "core/errors.h"

// The old executable is set aside as exePath + "1" rather than deleted: Windows lets a running
// program's file be renamed but not removed.
std::string SetAsidePath(const std::string& exePath);

// Replaces `exePath` with `newFile`: removes a set-aside copy left by an earlier update, sets the
// executable aside, moves the new file in, and tries to delete the set-aside copy (which fails while the
// old program runs; the next start removes it). When the new file cannot be moved in, the old executable
// is put back. Gives nothing on success, else a French message saying what failed; never throws.
[[nodiscard]] Failure InstallExecutable(const std::string& exePath, const std::string& newFile);

// Deletes the set-aside copy that the last update left beside `exePath`, if any. Called at start-up,
// when the old program no longer runs. Never throws; a copy that cannot be deleted stays.
void RemoveSetAsideCopy(const std::string& exePath);
