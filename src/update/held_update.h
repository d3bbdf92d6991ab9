// The downloaded executable from its checks to its installation, held open all along, so that the file
// whose signature and version were checked is the file that is installed. While it is held, others may
// read it, but no other program may write, rename or delete it: it is renamed into place, or deleted,
// through the same handle.
#pragma once
#include <windows.h>

#include <optional>
#include <string>
#include <utility>

#include "core/errors.h"
#include "core/pe_version.h"
#include "update/wait.h"
#include "win/unique_handle.h"

class HeldUpdate {
public:
    // `wait` makes the pauses between two tries on a locked file (update/lock_retry.h).
    explicit HeldUpdate(Wait wait) : wait_(std::move(wait)) {}
    HeldUpdate(const HeldUpdate&) = delete;
    HeldUpdate& operator=(const HeldUpdate&) = delete;

    // Opens the file at `path` and holds it. Another program's passing lock (a scanner reading the fresh
    // file) is waited out as update/lock_retry.h says. Gives nothing when it holds the file, else
    // kNotHeld (or kInterrupted when the program began quitting meanwhile) with the account (the path
    // and the system's reason); the file is then deleted if it can be. Never throws.
    [[nodiscard]] Failure Open(const std::string& path);

    HANDLE Handle() const { return file_.get(); }
    // Where it was opened.
    const std::string& Path() const { return path_; }

    // Its version resource, as core/pe_version.h reads it (an empty file is no image). Throws Win32Error
    // when the file cannot be read.
    VersionResource VersionInfo() const;

    // Renames it to `target`, a full path where no file may be yet, and has the rename written through to
    // the disk. ERROR_SUCCESS, or the system's reason when it refuses (read at the refusal, before anything
    // can change the thread's last error).
    [[nodiscard]] DWORD MoveTo(const std::string& target);

    // Deletes it and lets it go. A file the system does not let go is left where it is. Never throws.
    void Discard();

private:
    Wait wait_;
    UniqueFile file_;
    std::string path_;
};
