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
        {"", ""},
    };
    for (const auto& [sent, shown] : cases) {
        SCOPED_TRACE(sent);
        EXPECT_EQ(ServerTextToUtf8(sent), shown);
    }
    EXPECT_TRUE(IsValidUtf8("\xEF\xBF\xBD")); // U+FFFD written out is valid
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));    // overlong
}
