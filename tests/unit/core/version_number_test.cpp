/*
 * Pins down how version numbers are read, written and compared when an update is announced. A text
 * becomes four numbers or nothing, and the number is written back in a short form that reads as
 * the same value. On top of that sit the checks that can refuse an update: the announced text must
 * be a number, the file must carry that very number, and the announced version must not lie below
 * a floor. Each check gives back an empty Failure to let the update go on, or one holding the line
 * to show.
 */
#include <gtest/gtest.h>

#include "core/update_lines.h"
#include "core/version_number.h"

namespace {

using V = VersionNumber;

// Each part runs from 0 to 65535 and has no leading zero, though 0 itself is allowed; missing
// parts count as zero, so "2.1" reads as 2, 1, 0, 0. The whole text has to match: a space, a sign
// or a suffix gives nullopt rather than the number found so far.
TEST(ParseVersionNumber, OneToFourNumbersPaddedWithZeros) {
    const struct {
        const char* text;
        std::optional<V> number;
    } cases[] = {
        {"2", V{{2, 0, 0, 0}}},
        {"2.1", V{{2, 1, 0, 0}}},
        {"2.1.3", V{{2, 1, 3, 0}}},
        {"2.1.3.4", V{{2, 1, 3, 4}}},
        {"0", V{{0, 0, 0, 0}}},
        {"0.0.0.0", V{{0, 0, 0, 0}}},
        {"65535.65535.65535.65535", V{{65535, 65535, 65535, 65535}}},
        {"10.20", V{{10, 20, 0, 0}}},
        {"9", V{{9, 0, 0, 0}}},
        {"9.9.9.9", V{{9, 9, 9, 9}}},
        {"19.99", V{{19, 99, 0, 0}}},
        {"65529.9", V{{65529, 9, 0, 0}}},
        // Not a version number.
        {"", std::nullopt},
        {"2.1.3.4.5", std::nullopt},
        {"65536", std::nullopt},
        {"2.99999", std::nullopt},
        {"2.100000", std::nullopt},
        {"02.1", std::nullopt},
        {"2.01", std::nullopt},
        {"2.", std::nullopt},
        {".2", std::nullopt},
        {"2..1", std::nullopt},
        {"2,1", std::nullopt},
        {"2:1", std::nullopt}, // ':' and '/' border the digits
        {"2/1", std::nullopt},
        {"9:", std::nullopt},
        {" 2.1", std::nullopt},
        {"2.1 ", std::nullopt},
        {"+2.1", std::nullopt},
        {"-2.1", std::nullopt},
        {"2.1a", std::nullopt},
        {"1.0A", std::nullopt},
        {"0.9 beta", std::nullopt},
        {"2.1\r", std::nullopt},
        {"\xD9\xA2.1", std::nullopt}, // an Arabic-Indic digit two
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseVersionNumber(c.text), c.number);
    }
    // The length is given because the text holds a null character: taken as a plain C string it
    // would end after "2", which is a valid number, and the case would test nothing.
    EXPECT_EQ(ParseVersionNumber(std::string_view("2\0.1", 4)), std::nullopt);
}

TEST(VersionNumberText, TrailingZerosGoDownToTwoNumbers) {
    const std::pair<V, const char*> cases[] = {
        {V{{2, 0, 0, 0}}, "2.0"},
        {V{{2, 1, 0, 0}}, "2.1"},
        {V{{2, 1, 3, 0}}, "2.1.3"},
        {V{{2, 0, 0, 7}}, "2.0.0.7"},
        {V{{0, 0, 0, 0}}, "0.0"},
        {V{{0, 0, 1, 0}}, "0.0.1"},
        {V{{65535, 65535, 65535, 65535}}, "65535.65535.65535.65535"},
    };
    for (const auto& [number, text] : cases) {
        EXPECT_EQ(VersionNumberText(number), text);
        // Reading pads the dropped zeros back, so the short form loses nothing: "2.1" returns to
        // 2, 1, 0, 0.
        EXPECT_EQ(ParseVersionNumber(text), number) << text;
    }
}

TEST(FileVersionFailure, OnlyTheAnnouncedNumberInstalls) {
    const std::optional<V> v21 = V{{2, 1, 0, 0}};
    const struct {
        const char* announced;
        std::optional<V> inFile;
        const char* line; // null: installed
    } cases[] = {
        {"2.1", v21, nullptr},
        {"2.1.0", v21, nullptr},
        {"2.1.0.0", v21, nullptr},
        {"2.1.3", V{{2, 1, 3, 0}}, nullptr},
        // Any other number is refused, lower or higher, in any part.
        {"2.0", v21, "Mise à jour refusée : reçue 2.1, annoncée 2.0"},
        {"2.1.0.1", v21, "Mise à jour refusée : reçue 2.1, annoncée 2.1.0.1"},
        {"2.1", V{{2, 1, 0, 7}}, "Mise à jour refusée : reçue 2.1.0.7, annoncée 2.1"},
        {"3", V{{2, 0, 0, 0}}, "Mise à jour refusée : reçue 2.0, annoncée 3"},
        {"1.2", V{{2, 1, 0, 0}}, "Mise à jour refusée : reçue 2.1, annoncée 1.2"},
        // A file without a version, a text that is no number.
        {"2.1", std::nullopt, update_line::kNoneInFile},
        {"2.1 beta", v21, update_line::kNotANumber},
        {"02.1", v21, update_line::kNotANumber},
        {"", v21, update_line::kNotANumber},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.announced);
        const Failure failure = FileVersionFailure(c.announced, c.inFile);
        if (!c.line) {
            // The message is evaluated when the expectation fails, and then failure holds a value
            // to read.
            EXPECT_FALSE(failure) << failure->line;
            continue;
        }
        // An ASSERT, since the next line reads through failure; it ends the whole test, leaving
        // the remaining cases unrun.
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->line, c.line);
    }
}

TEST(FileVersionFailure, TheAccountNamesWhatWasAnnounced) {
    const Failure notANumber = AnnouncedVersionFailure("2.1 beta");
    ASSERT_TRUE(notANumber);
    EXPECT_EQ(notANumber->line, update_line::kNotANumber);
    EXPECT_EQ(notANumber->detail, "La version annoncée par le serveur (\"2.1 beta\") n'est pas un numéro de "
                                  "version : un à quatre nombres séparés par des points.");
    EXPECT_FALSE(AnnouncedVersionFailure("2.1"));

    // The announced text is valid here, so the refusal comes from the file having no version.
    const Failure none = FileVersionFailure("2.1", std::nullopt);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->detail,
              "Le fichier téléchargé ne porte pas de numéro de version ; la version annoncée est 2.1.");
}

// The floor orders numbers part by part, not as text: "2.10" is above "2.9", "2.3.0" is "2.3".
TEST(VersionFloorFailure, OnlyAVersionBelowTheFloorIsRefused) {
    const struct {
        const char* announced;
        const char* floor;
        bool refused;
    } cases[] = {
        {"2.2", "2.3", true},
        {"2.2.9.9", "2.3", true},
        {"1.99", "2.3", true},
        {"2.9", "2.10", true},
        {"2.3", "2.3", false},
        {"2.3.0.0", "2.3", false},
        {"2.3", "2.3.0", false},
        {"2.3.0.1", "2.3", false},
        {"2.10", "2.9", false},
        {"3", "2.3", false},
        // No floor: every version goes on, a lower one too (the vendor's way back).
        {"1.0", "", false},
        // A text that is no number is AnnouncedVersionFailure's to refuse.
        {"2.2 beta", "2.3", false},
    };
    for (const auto& c : cases) {
        // Both texts go into the trace because the same announced version recurs with different
        // floors.
        SCOPED_TRACE(std::string(c.announced) + " against " + c.floor);
        const Failure failure = VersionFloorFailure(c.announced, c.floor);
        EXPECT_EQ(failure.has_value(), c.refused);
        // Guarded so that a missing refusal is reported above without reading an empty failure
        // here.
        if (failure) {
            EXPECT_EQ(failure->line,
                      std::string("Mise à jour refusée : version plus ancienne que ") + c.floor);
        }
    }
}

} // namespace
