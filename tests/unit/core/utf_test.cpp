#include <gtest/gtest.h>

#include "core/utf.h"

TEST(Utf, RoundTripsFrenchTextAndReplacesInvalidBytes) {
    const std::string french = "Télémaintenance désactivée à l'arrêt – être";
    EXPECT_EQ(Narrow(Widen(french)), french);
    EXPECT_EQ(Widen("\xC3\xA9").size(), 1u);
    EXPECT_EQ(Widen("a\xFF"
                    "b"),
              std::wstring(L"a\xFFFD"
                           L"b"));
    EXPECT_EQ(Widen("\xC3"), std::wstring(L"\xFFFD")); // cut short
    EXPECT_EQ(Narrow(Widen("\xF0\x9F\x98\x80")), "\xF0\x9F\x98\x80");
}

TEST(Utf, ServerTextIsUtf8WhenValidElseWindows1252) {
    const std::pair<const char*, const char*> cases[] = {
        {"Not Found", "Not Found"},
        {"Non trouv\xC3\xA9", "Non trouv\xC3\xA9"},                       // valid UTF-8 stays as sent
        {"Non trouv\xE9", "Non trouv\xC3\xA9"},                           // Windows-1252 é
        {"\x80 \x9C \xC0\xE0", "\xE2\x82\xAC \xC5\x93 \xC3\x80\xC3\xA0"}, // euro, oe, A grave, a grave
        {"\x81", "\xEF\xBF\xBD"},                                         // undefined in Windows-1252
        {"\xC3", "\xC3\x83"},                             // a UTF-8 sequence cut short is not UTF-8
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"}, // an encoded surrogate is not UTF-8 either
        {"\311chec", "\303\211chec"},     // "Échec" (0xC9 in octal): a lead byte leading nothing
        {"\x9F\xA0", "\xC5\xB8\xC2\xA0"}, // the last byte Windows-1252 remaps, the first it keeps
        {"", ""},
    };
    for (const auto& [sent, shown] : cases) {
        SCOPED_TRACE(sent);
        EXPECT_EQ(ServerTextToUtf8(sent), shown);
    }
    EXPECT_TRUE(IsValidUtf8("\xEF\xBF\xBD")); // U+FFFD written out is valid
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));    // overlong
}

// The first and last code point of each length, either side of the surrogates and of U+10FFFF: the
// valid ones go to UTF-16 and back unchanged, the others are no UTF-8 and start with U+FFFD.
TEST(Utf, EachFormIsValidExactlyWithinItsBounds) {
    const struct {
        const char* utf8;
        std::u16string utf16; // empty: not UTF-8
    } cases[] = {
        {"\x7F", u"\u007F"},
        {"\x80", u""}, // a continuation byte alone
        {"\xC2\x80", u"\u0080"},
        {"\xC1\xBF", u""}, // U+007F in two bytes
        {"\xDF\xBF", u"\u07FF"},
        {"\xE0\xA0\x80", u"\u0800"},
        {"\xE0\x9F\xBF", u""}, // U+07FF in three bytes
        {"\xED\x9F\xBF", u"\uD7FF"},
        {"\xED\xA0\x80", u""}, // U+D800
        {"\xED\xBF\xBF", u""}, // U+DFFF
        {"\xEE\x80\x80", u"\uE000"},
        {"\xEF\xBF\xBF", u"\uFFFF"},
        {"\xF0\x90\x80\x80", u"\U00010000"},
        {"\xF0\x8F\xBF\xBF", u""}, // U+FFFF in four bytes
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"\xF4\x90\x80\x80", u""},     // past U+10FFFF
        {"\xF8\x88\x80\x80\x80", u""}, // a five-byte form
        {"\xE0\xA0", u""},             // cut short
        {"\xE0\xA0\xC0", u""},         // a last byte that continues nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        const std::wstring wide = Widen(c.utf8);
        EXPECT_EQ(IsValidUtf8(c.utf8), !c.utf16.empty());
        if (c.utf16.empty()) {
            EXPECT_EQ(wide.front(), L'\xFFFD');
            continue;
        }
        EXPECT_EQ(wide, std::wstring(c.utf16.begin(), c.utf16.end()));
        EXPECT_EQ(Narrow(wide), c.utf8);
    }
    // A surrogate without its other half is no character either, whatever follows it.
    const std::pair<std::u16string, const char*> halves[] = {
        {u"\xD800", "\xEF\xBF\xBD"},
        {u"\xDFFF", "\xEF\xBF\xBD"},
        {u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {u"\xDBFF\xE000", "\xEF\xBF\xBD\xEE\x80\x80"},
        {u"\xD800\xDBFF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& [utf16, utf8] : halves)
        EXPECT_EQ(Narrow(std::wstring(utf16.begin(), utf16.end())), utf8) << utf8;
}
