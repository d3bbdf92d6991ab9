#include <gtest/gtest.h>

#include "core/app_dir.h"
#include "core/error_text.h"
#include "core/utf.h"

TEST(DirectoryPart, CutsAfterLastBackslashOrColon) {
    struct Case {
        const char* path;
        const char* dir;
    } cases[] = {
        {"C:\\Program Files\\Maint\\Telemaintenance.exe", "C:\\Program Files\\Maint\\"},
        {"C:Telemaintenance.exe", "C:"},
        {"\\\\server\\share\\t.exe", "\\\\server\\share\\"},
        {"C:\\dir/sub/t.exe", "C:\\"}, // a forward slash is an ordinary character
        {"t.exe", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DirectoryPart(c.path), c.dir) << c.path;
}

TEST(ErrorReportText, AddsFullStopOnlyAfterCharactersSortingAfterDot) {
    struct Case {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Impossible d'écrire dans C:\\m\\maint.ini", "Impossible d'écrire dans C:\\m\\maint.ini."},
        {"Erreur 5", "Erreur 5."},
        {"Déjà fait.", "Déjà fait."},
        {"Quoi ?", "Quoi ?."}, // '?' sorts after '.'
        {"fin,", "fin,"},      // ',' sorts before '.'
        {"fin-", "fin-"},
        {"fin/", "fin/."},
        {"accentué", "accentué."},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorReportText(c.message), c.shown) << c.message;
}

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
