// Where the program lives. Every file of the program is its directory followed by a bare name.
#pragma once
#include <windows.h>

#include <string>

// Full path of the running executable as the system reports it (UTF-8). Throws Win32Error with the
// system's reason when the system gives none: an empty path would have every file of the program looked
// for in the current folder.
std::string ExecutablePath();
// The same for a module of the process (null: the executable). Throws Win32Error as above, for a handle
// that names no module too.
std::string ModulePath(HMODULE module);
// True when a file (not a directory) exists at the path.
bool FileExists(const std::string& path);
