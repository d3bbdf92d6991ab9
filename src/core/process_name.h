#pragma once
#include <string_view>

// Whether a process listed under `exeFile` (a bare file name or a full path, depending on the system)
// is the program `name`: its final component (after the last backslash or drive colon) or the whole
// text equals `name`, ASCII letters compared without case and every other byte as it is.
bool ProcessNameMatches(std::string_view exeFile, std::string_view name);
