// Reads a file's version resource as the program reads an update's (src/core/pe_version.h), for the
// vendor's tools (tools/release.sh, tools/publish_update.sh), so that they check what installed programs
// will check, with the same code:
//
//   check_update_file FILE [VERSION]
//
// Prints "version <number>" and "original-filename <name>" (empty when it has none) on standard output.
// With VERSION, judges FILE as installed programs judge an update announced as VERSION
// (src/core/update_file.h) and, when they would refuse it, says their reason on standard error. Exits 0
// when the file is read (and would be installed), 1 when it cannot be read or would be refused, 2 when
// called wrongly.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/pe_version.h"
#include "core/update_file.h"

namespace {

const char* FaultText(VersionResourceFault fault) {
    switch (fault) {
    case VersionResourceFault::NoImage:
        return "not a Windows executable (PE32 or PE32+)";
    case VersionResourceFault::Missing:
        return "no version resource";
    case VersionResourceFault::Ambiguous:
        return "an ambiguous version resource (more than one, one named other than 1, in more than one "
               "language, or more than one string table or OriginalFilename): Windows may read another";
    default:
        return "a malformed version resource";
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: check_update_file FILE [VERSION]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "check_update_file: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        std::fprintf(stderr, "check_update_file: cannot read %s\n", argv[1]);
        return 1;
    }
    const VersionResource resource = ReadVersionResource(bytes);
    if (resource.fault != VersionResourceFault::None) {
        std::fprintf(stderr, "check_update_file: %s: %s\n", argv[1], FaultText(resource.fault));
        return 1;
    }
    std::printf("version %s\noriginal-filename %s\n", VersionNumberText(resource.fileVersion).c_str(),
                resource.originalFilename.c_str());
    if (argc == 3) {
        if (const Failure failure = UpdateFileFailure(argv[2], resource)) {
            std::fprintf(stderr, "check_update_file: installed programs would refuse %s as version %s: %s%s%s\n",
                         argv[1], argv[2], failure->line.c_str(), failure->detail.empty() ? "" : ". ",
                         failure->detail.c_str());
            return 1;
        }
    }
    return 0;
}
