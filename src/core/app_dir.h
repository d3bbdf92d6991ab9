#pragma once
#include <string>
#include <string_view>

// The directory part of an executable path: everything up to and including its last
// backslash or drive colon. A forward slash is an ordinary character. Empty when there is neither.
std::string DirectoryPart(std::string_view exePath);
