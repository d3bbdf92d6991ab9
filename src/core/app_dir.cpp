#include "core/app_dir.h"

size_t FinalComponentStart(std::string_view path) {
    const size_t cut = path.find_last_of("\\:");
    return cut == std::string_view::npos ? 0 : cut + 1;
}

std::string DirectoryPart(std::string_view exePath) {
    return std::string(exePath.substr(0, FinalComponentStart(exePath)));
}
