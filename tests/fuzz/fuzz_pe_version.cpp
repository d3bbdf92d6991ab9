// fuzz options: -max_len=4096
// Reads arbitrary bytes as a downloaded executable's version resource, as the update does before it
// installs, and checks what the reader promises: it stays within the file, and what it finds comes from
// the bytes it was given, not from beyond them (the same file with more after it reads the same).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/pe_version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const VersionResource read = ReadVersionResource(std::span(data, size));
    if (read.fault != VersionResourceFault::None)
        return 0;
    std::vector<uint8_t> longer(data, data + size);
    longer.resize(size + 64, 0xA5);
    const VersionResource again = ReadVersionResource(longer);
    if (again.fault != read.fault || again.fileVersion != read.fileVersion ||
        again.originalFilename != read.originalFilename)
        std::abort();
    return 0;
}
