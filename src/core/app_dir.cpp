#include "core/app_dir.h"

std::string DirectoryPart(std::string_view exePath) {
    const auto cut = exePath.find_last_of("\\:");
    if (cut == std::string_view::npos)
        return {};
    return std::string(exePath.substr(0, cut + 1));
}
