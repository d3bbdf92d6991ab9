// The version file: section GLOBAL, key VERSION of a Windows profile (INI) file.
#pragma once
#include <optional>
#include <string>

#include "update/wait.h"

// The version file's name, in the application directory and in the update folder on the web server.
inline constexpr char kVersionFileName[] = "maint.ini";

// Value of GLOBAL/VERSION (section and key match regardless of case), at most 2047 characters, read by
// the program's own reader (core/profile_file.h) as the profile functions read it, but whatever the file's
// encoding: a UTF-8 or UTF-16 byte-order mark and any line ends give the same version. Nothing when the
// file holds no VERSION key in its first [GLOBAL] section (a web page, say); an empty text for "VERSION=".
// Throws Win32Error "Impossible de lire <path> <the system's text>" when the file cannot be read.
std::optional<std::string> ReadVersionEntry(const std::string& path);

// The same, empty when the file, the section or the key is missing or the file cannot be read. Never
// throws.
std::string ReadVersion(const std::string& path);

// Sets GLOBAL/VERSION, creating what is missing and keeping every other line, written by the program's own
// writer (core/profile_file.h: SetProfileString) so that its reader and Windows' profile functions both read
// back `version`. The new file is written in a copy beside the file (VersionTempPath), flushed to the disk
// and renamed over the file with write-through, so that a power cut leaves the old file or the new one. A
// step that another program's passing lock refuses (a scanner reading the file or its copy) is tried again
// as update/lock_retry.h says, pausing with `wait` (the window's pump: the window handles its events
// meanwhile). Throws Win32Error "Impossible d'écrire dans <path> <the system's text>" when the system
// refuses to read the file or write its copy (a read-only file counts as access denied), the lock lasts, or
// the program begins quitting meanwhile (the lock's reason then); the copy is then removed.
void WriteVersion(const std::string& path, const std::string& version, const Wait& wait);

// Where WriteVersion prepares the new file: `path` + ".new".
std::string VersionTempPath(const std::string& path);
