// Where the shop's journal goes: a text file beside the program that lines are only ever appended to,
// each one on the disk before the caller goes on, and a marker held for as long as a channel is open so
// that the next start can tell a run that ended without writing the channel's end (core/journal_text.h
// says what is written).
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/journal_text.h"
#include "win/unique_handle.h"

// The shop's clock `secondsAhead` from now, with its offset from UTC at that moment.
LocalTime LocalTimeIn(int64_t secondsAhead = 0);

// Appends `line` (whole, with its line end) to the journal at `path`. Before a line that would take it
// past `maxBytes`, the journal's bytes move to `olderPath` (replacing it) and the line starts a new file;
// a last line cut short is ended first. Programs writing at once take turns: a line is never split by
// another's. Gives ERROR_SUCCESS once the line is on the disk, else the system's reason; nothing already
// written is lost either way.
DWORD AppendJournalLine(const std::string& path, const std::string& olderPath, const std::string& line,
                        uint64_t maxBytes);

// Creates the file at `path`, empty, unless it exists. ERROR_SUCCESS or the system's reason.
DWORD CreateJournalIfMissing(const std::string& path);

// A hidden file holding `content`, kept open while a channel is open and removed when it closes: one that
// no running program holds was left by a program that ended without closing its channel.
class ChannelMarker {
public:
    ChannelMarker() = default;
    // ERROR_SUCCESS, or the system's reason why the marker could not be made (the channel opens anyway).
    DWORD Hold(const std::string& path, const std::string& content);
    // Removes it; nothing when none is held.
    void Release();
    bool Held() const { return static_cast<bool>(file_); }

private:
    UniqueFile file_;
    std::string path_;
};

// The contents of the markers in `folder` named `prefix` followed by anything, that no running program
// holds; each is removed as it is read. A marker that another program holds is left alone.
std::vector<std::string> TakeLeftMarkers(const std::string& folder, const std::string& prefix);
