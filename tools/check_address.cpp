// Judges the addresses to be built into the program, for configure (cmake/built_in_addresses.cmake) and
// tools/release.sh, with the program's own rule (src/core/built_in_address.h):
//
//   check_address KIND VALUE [KIND VALUE]...     KIND: update-url, site-url or support-host
//
// Says on standard error why each refused value is refused; exits 0 when all suit, 1 when one does not,
// 2 when called wrongly.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "core/built_in_address.h"

namespace {

std::optional<BuiltInAddress> KindOf(std::string_view kind) {
    if (kind == "update-url")
        return BuiltInAddress::UpdateBase;
    if (kind == "site-url")
        return BuiltInAddress::VendorSite;
    if (kind == "support-host")
        return BuiltInAddress::SupportHost;
    return std::nullopt;
}

// The value as it can be shown on a terminal: control bytes and bytes past ASCII as \xHH.
std::string Shown(std::string_view value) {
    std::string out;
    for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x7F || c == '\\') {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: check_address KIND VALUE [KIND VALUE]... "
                             "(KIND: update-url, site-url, support-host)\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const auto kind = KindOf(argv[i]);
        if (!kind) {
            std::fprintf(stderr, "check_address: unknown kind \"%s\"\n", Shown(argv[i]).c_str());
            return 2;
        }
        if (const auto problem = BuiltInAddressProblem(*kind, argv[i + 1])) {
            std::fprintf(stderr, "%s \"%s\": %s\n", argv[i], Shown(argv[i + 1]).c_str(), problem->c_str());
            status = 1;
        }
    }
    return status;
}
