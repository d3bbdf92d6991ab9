// Reads a version number with the program's own rule (src/core/version_number.h), for configure
// (TELEMAINT_VERSION, cmake/version.cmake) and the vendor's tools (tools/release.sh,
// tools/publish_update.sh), so that none of them takes a version that installed programs would refuse:
//
//   check_version VERSION
//
// Prints its four numbers ("2.1" gives 2.1.0.0). When VERSION is no version number, says on standard error
// what one is. Exits 0 when it is one, 1 when it is not, 2 when called wrongly.
#include <cstdio>

#include "core/version_number.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: check_version VERSION\n");
        return 2;
    }
    const std::optional<VersionNumber> version = ParseVersionNumber(argv[1]);
    if (!version) {
        std::fprintf(stderr, "one to four numbers separated by dots, each at most 65535, without leading "
                             "zeros (2.1, 2.1.3)\n");
        return 1;
    }
    const auto& p = version->parts;
    std::printf("%u.%u.%u.%u\n", unsigned{p[0]}, unsigned{p[1]}, unsigned{p[2]}, unsigned{p[3]});
    return 0;
}
