// Prints lines of the program's catalogue of update lines (src/core/update_lines.h), for the vendor's
// tools that tell what installed programs show (tools/check_published.sh, tools/field.sh): their words are
// the program's, not a copy that drifts.
//
//   update_line NAME...   one line per NAME: up-to-date, not-signed, other-publisher, bad-signature
//
// Exits 2 on a name it does not know, printing nothing.
#include <cstdio>
#include <string_view>

#include "core/update_lines.h"

namespace {
const char* LineNamed(std::string_view name) {
    if (name == "up-to-date")
        return update_line::kUpToDate;
    if (name == "not-signed")
        return update_line::kNotSigned;
    if (name == "other-publisher")
        return update_line::kOtherPublisher;
    if (name == "bad-signature")
        return update_line::kBadSignature;
    return nullptr;
}
} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!LineNamed(argv[i])) {
            std::fprintf(stderr, "update_line: no line named \"%s\"\n", argv[i]);
            return 2;
        }
    }
    for (int i = 1; i < argc; ++i)
        std::printf("%s\n", LineNamed(argv[i]));
    return argc > 1 ? 0 : 2;
}
