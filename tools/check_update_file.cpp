// Reads a file's version resource as the program reads an update's (src/core/pe_version.h), for the
// vendor's tools (tools/release.sh, tools/publish_update.sh), so that they check what installed programs
// will check, with the same code:
//
//   check_update_file FILE [VERSION]
//   check_update_file --refusal FILE VERSION
//
// Prints "version <number>" and "original-filename <name>" (empty when it has none) on standard output.
// With VERSION, judges FILE as installed programs judge an update announced as VERSION
// (src/core/update_file.h) and, when they would refuse it, says their reason on standard error. Exits 0
// when the file is read (and would be installed), 1 when it cannot be read or would be refused, 2 when
// called wrongly.
// With --refusal, for a script that shows the reason in lines of its own: prints only why installed
// programs refuse FILE as VERSION (their line and its account, or why its version cannot be read) on
// standard output and exits 1; prints nothing and exits 0 when they take it; exits 2 when called wrongly
// or FILE cannot be read.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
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

// Why installed programs refuse `resource` as `announced`, as they word it; empty when they take it.
std::string Refusal(const VersionResource& resource, const char* announced) {
    if (resource.fault != VersionResourceFault::None)
        return FaultText(resource.fault);
    const Failure failure = UpdateFileFailure(announced, resource);
    if (!failure)
        return "";
    return failure->line + (failure->detail.empty() ? "" : ". ") + failure->detail;
}

} // namespace

int main(int argc, char** argv) {
    const bool refusal = argc > 1 && std::string_view(argv[1]) == "--refusal";
    if (refusal) {
        ++argv;
        --argc;
    }
    if (refusal ? argc != 3 : argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: check_update_file FILE [VERSION]\n"
                             "       check_update_file --refusal FILE VERSION\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "check_update_file: cannot read %s\n", argv[1]);
        return refusal ? 2 : 1;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        std::fprintf(stderr, "check_update_file: cannot read %s\n", argv[1]);
        return refusal ? 2 : 1;
    }
    const VersionResource resource = ReadVersionResource(bytes);
    if (refusal) {
        const std::string why = Refusal(resource, argv[2]);
        if (why.empty())
            return 0;
        std::printf("%s\n", why.c_str());
        return 1;
    }
    if (resource.fault != VersionResourceFault::None) {
        std::fprintf(stderr, "check_update_file: %s: %s\n", argv[1], FaultText(resource.fault));
        return 1;
    }
    std::printf("version %s\noriginal-filename %s\n", VersionNumberText(resource.fileVersion).c_str(),
                resource.originalFilename.c_str());
    if (argc == 3) {
        if (const std::string why = Refusal(resource, argv[2]); !why.empty()) {
            std::fprintf(stderr, "check_update_file: installed programs would refuse %s as version %s: %s\n",
                         argv[1], argv[2], why.c_str());
            return 1;
        }
    }
    return 0;
}
