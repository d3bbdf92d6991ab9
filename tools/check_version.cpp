// Reads a version number with the program's own rule (src/core/version_number.h), for configure
// (TELEMAINT_VERSION, TELEMAINT_MIN_UPDATE_VERSION, cmake/version.cmake) and the vendor's tools
// (tools/release.sh, tools/publish_update.sh, tools/check_published.sh), so that none of them takes a
// version that installed programs would refuse, or orders versions otherwise than they do:
//
//   check_version VERSION                prints its four numbers ("2.1" gives 2.1.0.0)
//   check_version --floor FLOOR VERSION  whether a build that installs nothing below FLOOR takes an update
//                                        announcing VERSION; when it refuses it, prints the line it shows
//
// When VERSION (or FLOOR) is no version number, says on standard error what one is. Exits 0 when VERSION
// is one (and, with --floor, is not below FLOOR), 1 when it is not (or is below FLOOR), 2 when called
// wrongly or FLOOR is no version number.
#include <cstdio>
#include <cstring>

#include "core/version_number.h"

namespace {
constexpr char kRule[] = "one to four numbers separated by dots, each at most 65535, without leading zeros "
                         "(2.1, 2.1.3)\n";
} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--floor") == 0) {
        if (!ParseVersionNumber(argv[2])) {
            std::fprintf(stderr, "the floor \"%s\" is not a version number: %s", argv[2], kRule);
            return 2;
        }
        if (!ParseVersionNumber(argv[3])) {
            std::fprintf(stderr, "%s", kRule);
            return 1;
        }
        if (const Failure failure = VersionFloorFailure(argv[3], argv[2])) {
            std::printf("%s\n", failure->line.c_str());
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: check_version VERSION | check_version --floor FLOOR VERSION\n");
        return 2;
    }
    const std::optional<VersionNumber> version = ParseVersionNumber(argv[1]);
    if (!version) {
        std::fprintf(stderr, "%s", kRule);
        return 1;
    }
    const auto& p = version->parts;
    std::printf("%u.%u.%u.%u\n", unsigned{p[0]}, unsigned{p[1]}, unsigned{p[2]}, unsigned{p[3]});
    return 0;
}
