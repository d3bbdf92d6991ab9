// Reads the version that a maint.ini announces with the program's own reader (src/core/profile_file.h),
// for tools/check_published.sh, so that the check cannot find another version than installed programs do:
//
//   read_version_file FILE
//
// Prints the value of GLOBAL/VERSION (an empty line for "VERSION=") and exits 0. When the file holds no
// such key, prints the line installed programs then show and exits 1. Exits 2 when called wrongly or when
// the file cannot be read, saying why on standard error.
#include <cstdio>
#include <optional>
#include <string>

#include "core/profile_file.h"
#include "core/update_lines.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: read_version_file FILE\n");
        return 2;
    }
    // Read with stdio: a stream's iterator throws out of main when reading fails (a folder, say).
    std::string bytes;
    bool read = false;
    if (std::FILE* in = std::fopen(argv[1], "rb")) {
        char chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0)
            bytes.append(chunk, got);
        read = !std::ferror(in);
        std::fclose(in);
    }
    if (!read) {
        std::fprintf(stderr, "read_version_file: cannot read %s\n", argv[1]);
        return 2;
    }
    const std::optional<std::string> version = ReadProfileString(bytes, "GLOBAL", "VERSION");
    if (!version) {
        std::printf("%s\n", update_line::kVersionFileUnreadable);
        return 1;
    }
    std::printf("%s\n", version->c_str());
    return 0;
}
