#include "core/process_name.h"

namespace {
char FoldAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}
} // namespace

bool ProcessNameMatches(std::string_view exeFile, std::string_view name) {
    const size_t cut = exeFile.find_last_of("\\:");
    const std::string_view last = cut == std::string_view::npos ? exeFile : exeFile.substr(cut + 1);
    return EqualFolded(last, name) || EqualFolded(exeFile, name);
}
