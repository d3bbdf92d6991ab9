// Where the program lives. Every file of the program is its directory followed by a bare name.
#pragma once
#include <string>

// Full path of the running executable as the system reports it (UTF-8).
std::string ExecutablePath();
// True when a file (not a directory) exists at the path.
bool FileExists(const std::string& path);
