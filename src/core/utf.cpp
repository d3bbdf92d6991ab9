/*
 * Converts between UTF-8 and UTF-16, and turns server text of unknown encoding into UTF-8.
 * DecodeAt is the one UTF-8 reader, behind both Widen and IsValidUtf8, so the two agree on what is
 * malformed; AppendUtf8 is the one writer, behind Narrow and ServerTextToUtf8. Conversions replace
 * bad input and go on rather than fail.
 */
#include "core/utf.h"

#include <utility>

// Hand-written so the platform-free code needs no operating system; invalid input becomes U+FFFD.
namespace {
constexpr char32_t kReplacement = 0xFFFD;

// The code point of the UTF-8 sequence at s[i] and its length; U+FFFD of length 1 when it is malformed
// (a well-formed U+FFFD has length 3).
std::pair<char32_t, size_t> DecodeAt(std::string_view s, size_t i) {
    // The lead byte gives the length and the top bits, and each continuation byte adds six: E2 82
    // AC gives 0x2, 0x82, then 0x20AC.
    const auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0;
    size_t len = 0;
    if (c < 0x80)
        return {c, 1};
    if ((c & 0xE0) == 0xC0)
        len = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0)
        len = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0)
        len = 4, cp = c & 0x07;
    else
        return {kReplacement, 1};
    // Tested before each s[i + k], so a sequence cut off by the end of the text is not read past
    // it.
    bool ok = i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        ok = (cc & 0xC0) == 0x80;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // The minimum for each length refuses overlong forms: C0 80 would decode to 0 in two bytes.
    // Length 1 makes the caller resume at the very next byte, so a valid character after a broken
    // one is kept.
    if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || (len == 2 && cp < 0x80) ||
        (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000))
        return {kReplacement, 1};
    return {cp, len};
}

// Expects a code point up to 0x10FFFF that is no surrogate; the callers replace lone surrogates
// beforehand.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Windows-1252 from 0x80 to 0x9F (the rest of its upper half is Latin-1); the five bytes it leaves
// undefined read as U+FFFD.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};
} // namespace

std::wstring Widen(std::string_view utf8) {
    std::wstring out;
    // Enough for any input: a sequence never yields more UTF-16 units than it has bytes.
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        auto [cp, len] = DecodeAt(utf8, i);
        if (cp >= 0x10000) {
            // Splits the 20 bits left into a surrogate pair: U+1F600 leaves 0xF600, hence D83D and
            // DE00.
            cp -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (cp >> 10));
            out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<wchar_t>(cp);
        }
        i += len;
    }
    return out;
}

std::string Narrow(std::wstring_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = static_cast<char16_t>(utf16[i]);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() &&
            static_cast<char16_t>(utf16[i + 1]) >= 0xDC00 && static_cast<char16_t>(utf16[i + 1]) <= 0xDFFF) {
            // The reverse of Widen's split: D83D DE00 gives 0x10000 + 0xF400 + 0x200, U+1F600. The
            // extra increment steps over the low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char16_t>(utf16[i + 1]) - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner, which UTF-8 cannot carry.
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

bool IsValidUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const auto [cp, len] = DecodeAt(bytes, i);
        if (cp == kReplacement && len == 1)
            return false;
        i += len;
    }
    return true;
}

std::string ServerTextToUtf8(std::string_view bytes) {
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Outside the table a byte is its own code point: E9 becomes U+00E9, written C3 A9, while
        // 80 becomes U+20AC.
        AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b);
    }
    return out;
}
