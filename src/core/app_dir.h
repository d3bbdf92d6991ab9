#pragma once
#include <string>
#include <string_view>

// Where the final component of a Windows path starts: just after its last backslash or drive colon, or
// at 0 when there is neither. A forward slash is an ordinary character.
size_t FinalComponentStart(std::string_view path);

// The directory part of an executable path: everything up to and including its last
// backslash or drive colon. Empty when there is neither.
std::string DirectoryPart(std::string_view exePath);
