#include "core/profile_file.h"

#include "core/utf.h"

namespace {
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

// UTF-16 units, two bytes each (an odd last byte is dropped).
std::string FromUtf16(std::string_view bytes, bool bigEndian) {
    std::wstring units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        units += static_cast<wchar_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    return Narrow(units);
}

// The profile functions' blanks: C's white space and the end-of-file mark ^Z.
bool IsBlank(wchar_t c) {
    return c == L' ' || (c >= L'\t' && c <= L'\r') || c == 0x1A;
}

std::wstring_view Trim(std::wstring_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// ASCII letters compared regardless of case, as the names of the program's sections and keys are.
bool SameName(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](wchar_t c) {
            return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c;
        };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}
} // namespace

std::string ProfileText(std::string_view bytes) {
    if (bytes.starts_with(kUtf16LeMark))
        return FromUtf16(bytes.substr(kUtf16LeMark.size()), false);
    if (bytes.starts_with(kUtf16BeMark))
        return FromUtf16(bytes.substr(kUtf16BeMark.size()), true);
    if (bytes.starts_with(kUtf8Mark))
        return ServerTextToUtf8(bytes.substr(kUtf8Mark.size()));
    return ServerTextToUtf8(bytes);
}

std::optional<std::string> ReadProfileString(std::string_view bytes, std::string_view section,
                                             std::string_view key) {
    const std::wstring text = Widen(ProfileText(bytes));
    const std::wstring wantedSection = Widen(section);
    const std::wstring wantedKey = Widen(key);
    const std::wstring_view all(text);
    bool inSection = false;
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find_first_of(L"\r\n", start);
        if (end == std::wstring_view::npos)
            end = all.size();
        const std::wstring_view line = Trim(all.substr(start, end - start));
        start = all.find_first_not_of(L"\r\n", end);
        if (start == std::wstring_view::npos)
            start = all.size();
        if (line.empty())
            continue;
        if (line.front() == L'[') {
            if (const size_t close = line.rfind(L']'); close != std::wstring_view::npos) {
                // Only the first section of the name counts: the key is not looked for in a second one.
                if (inSection)
                    return std::nullopt;
                inSection = SameName(Trim(line.substr(1, close - 1)), wantedSection);
                continue;
            }
        }
        if (!inSection)
            continue;
        const size_t equals = line.find(L'=');
        if (!SameName(Trim(line.substr(0, equals)), wantedKey))
            continue;
        if (equals == std::wstring_view::npos)
            return std::string();
        std::wstring_view value = Trim(line.substr(equals + 1));
        if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return Narrow(value.substr(0, kProfileValueMaxUnits));
    }
    return std::nullopt;
}
