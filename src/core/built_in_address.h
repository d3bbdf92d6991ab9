// The addresses built into the program (CMake cache variables), judged before the program is built:
// configure and the release tool ask this through tools/check_address.cpp, so that no build can carry an
// address the program would refuse, cut or send otherwise than written.
#pragma once
#include <optional>
#include <string>
#include <string_view>

enum class BuiltInAddress {
    UpdateBase,  // where the update files are fetched from: their names are appended to it
    VendorSite,  // the vendor's web site, opened by the system's handler for web addresses
    SupportHost, // the support server's host name, passed on winvnc.exe's command line
};

// Never throws but std::bad_alloc. Nothing when `value` suits its use; otherwise why not, in English,
// for the vendor who builds the program.
std::optional<std::string> BuiltInAddressProblem(BuiltInAddress use, std::string_view value);
