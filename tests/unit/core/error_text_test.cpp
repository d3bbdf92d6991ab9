/*
 * Checks that ErrorReportText adds a full stop when the last character sorts after '.', so even
 * "Quoi ?" gains one, while "fin," and "fin-" stay as they are and an empty message stays empty.
 */
#include <gtest/gtest.h>

#include "core/error_text.h"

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
