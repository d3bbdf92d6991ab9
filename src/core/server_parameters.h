#pragma once
#include <cstdint>
#include <string>

// Command-line parameters that make winvnc.exe connect out to the support server under the code,
// exactly as the support server expects them (leading and trailing blank included).
std::string ServerParameters(const std::string& code, const std::string& host, int32_t port);
