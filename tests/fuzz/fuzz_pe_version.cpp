// fuzz options: -max_len=4096
// Reads arbitrary bytes as a downloaded executable's version, as the update does before it installs,
// and checks what the reader promises: it stays within the file, and what it finds comes from the
// bytes it was given, not from beyond them (the same file with more after it gives the same version).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/pe_version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<VersionNumber> version = ReadFileVersion(std::span(data, size));
    if (!version)
        return 0;
    std::vector<uint8_t> longer(data, data + size);
    longer.resize(size + 64, 0xA5);
    if (ReadFileVersion(longer) != version)
        std::abort();
    return 0;
}
