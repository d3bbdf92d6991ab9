#include "core/profile_file.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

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

std::string ToUtf16Le(std::string_view utf8) {
    std::string out(kUtf16LeMark);
    for (const wchar_t unit : Widen(utf8)) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>((unit >> 8) & 0xFF);
    }
    return out;
}

bool IsAscii(std::string_view s) {
    return std::ranges::all_of(s, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The profile functions' blanks: C's white space and the end-of-file mark ^Z.
bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1A';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// ASCII letters compared regardless of case, as the names of the program's sections and keys are. Bytes
// of UTF-8 compare as their characters do: two texts are the same exactly when their bytes are.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Where a key stands in a profile's text, found as the profile functions find it. Every character that
// shapes the file (brackets, "=", blanks, line ends) is ASCII, so the search gives the same places in
// UTF-8 text and in Windows-1252 bytes.
struct KeyPlace {
    bool sectionFound = false;
    size_t sectionEnd = 0; // the end of the section's last line that is not blank (its header at least)
    std::optional<std::pair<size_t, size_t>> keyLine; // start and end of the key's line, its break left out
};

KeyPlace FindKey(std::string_view text, std::string_view section, std::string_view key) {
    KeyPlace place;
    bool inSection = false;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        const size_t lineStart = start;
        const std::string_view line = Trim(text.substr(start, end - start));
        start = text.find_first_not_of("\r\n", end);
        if (start == std::string_view::npos)
            start = text.size();
        if (line.empty())
            continue;
        if (line.front() == '[') {
            if (const size_t close = line.rfind(']'); close != std::string_view::npos) {
                // Only the first section of the name counts: the key is not looked for in a second one.
                if (inSection)
                    return place;
                inSection = SameName(Trim(line.substr(1, close - 1)), section);
                if (inSection) {
                    place.sectionFound = true;
                    place.sectionEnd = end;
                }
                continue;
            }
        }
        if (!inSection)
            continue;
        place.sectionEnd = end;
        if (SameName(Trim(line.substr(0, line.find('='))), key)) {
            place.keyLine = {lineStart, end};
            return place;
        }
    }
    return place;
}

// `text` with the key's line set: the line where the key is found rewritten, else one added at the end of
// the section, else the section added at the end.
std::string PutEntry(std::string_view text, std::string_view section, std::string_view key,
                     std::string_view value) {
    const KeyPlace place = FindKey(text, section, key);
    const std::string entry = std::string(key) + "=" + std::string(value);
    std::string out(text);
    if (place.keyLine)
        return out.replace(place.keyLine->first, place.keyLine->second - place.keyLine->first, entry);
    if (place.sectionFound)
        return out.insert(place.sectionEnd, "\r\n" + entry);
    if (!out.empty() && out.back() != '\n' && out.back() != '\r')
        out += "\r\n";
    return out + "[" + std::string(section) + "]\r\n" + entry + "\r\n";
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
    const std::string text = ProfileText(bytes);
    const KeyPlace place = FindKey(text, section, key);
    if (!place.keyLine)
        return std::nullopt;
    const auto [start, end] = *place.keyLine;
    const std::string_view line = Trim(std::string_view(text).substr(start, end - start));
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return std::string();
    std::string_view value = Trim(line.substr(equals + 1));
    // The profile functions hand the value out as a C string: it ends at a NUL, before its quotes are
    // looked at (as Wine's do; Windows' stop there too).
    value = value.substr(0, value.find('\0'));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return Narrow(Widen(value).substr(0, kProfileValueMaxUnits));
}

std::string SetProfileString(std::string_view bytes, std::string_view section, std::string_view key,
                             std::string_view value) {
    for (const std::string_view part : {section, key, value}) {
        if (part.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
            throw std::invalid_argument("a profile name or value holds a line end or a NUL");
    }
    if (key.find('=') != std::string_view::npos || Trim(key).starts_with('['))
        throw std::invalid_argument("a profile key holds = or opens with [");
    const bool utf16 = bytes.starts_with(kUtf16LeMark) || bytes.starts_with(kUtf16BeMark);
    if (!utf16 && IsAscii(section) && IsAscii(key) && IsAscii(value)) {
        // The lines are found in the bytes as in the text read from them (ASCII is itself in UTF-8 and in
        // Windows-1252), so that every other byte stays. Windows' reader would take a UTF-8 mark for part
        // of the first line, and miss a header there: the mark goes.
        if (bytes.starts_with(kUtf8Mark))
            bytes.remove_prefix(kUtf8Mark.size());
        return PutEntry(bytes, section, key, value);
    }
    // A character beyond ASCII could not be written in the file's own 8-bit encoding for both readers:
    // UTF-16 LE with its mark reads the same in each.
    return ToUtf16Le(PutEntry(ProfileText(bytes), section, key, value));
}
