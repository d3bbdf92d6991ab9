#include <gtest/gtest.h>

#include <string>

#include "core/journal_text.h"

namespace {
constexpr LocalTime kMorning{2026, 12, 18, 10, 2, 13, 60};
}

TEST(JournalLine, StampsAnEventOnALineOfItsOwn) {
    struct Case {
        LocalTime at;
        const char* event;
        const char* line;
    } cases[] = {
        {kMorning, "Relié au support", "2026-12-18 10:02:13 +01:00 Relié au support\r\n"},
        {{2027, 1, 2, 3, 4, 5, -570}, "x", "2027-01-02 03:04:05 -09:30 x\r\n"}, // offsets behind UTC, half hours
        {{2026, 7, 1, 23, 59, 59, 0}, "", "2026-07-01 23:59:59 +00:00 \r\n"},
        // A server's reason with a line break, a tab or an escape sequence stays one line, and nothing of
        // it can pose as a line of its own.
        {kMorning, "Erreur : 500 a\r\n2026-12-18 10:00:00 +01:00 Relié au support",
         "2026-12-18 10:02:13 +01:00 Erreur : 500 a  2026-12-18 10:00:00 +01:00 Relié au support\r\n"},
        {kMorning, "a\tb\x1b[2Kc\x7f", "2026-12-18 10:02:13 +01:00 a b [2Kc \r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JournalLine(c.at, c.event), c.line) << c.event;
}

TEST(JournalStamp, ReadsBackWhatItWritesAndNothingElse) {
    for (const LocalTime& at : {kMorning, LocalTime{2027, 1, 2, 3, 4, 5, -570}, LocalTime{1999, 12, 31, 0, 0, 0, 840}}) {
        const std::optional<LocalTime> read = ParseJournalStamp(JournalStamp(at));
        ASSERT_TRUE(read) << JournalStamp(at);
        EXPECT_EQ(JournalStamp(*read), JournalStamp(at));
        EXPECT_EQ(read->offsetMinutes, at.offsetMinutes);
    }
    for (const char* bad : {"", "2026-12-18 10:02:13", "2026-12-18 10:02:13 +01:00 ", "2026-13-18 10:02:13 +01:00",
                            "2026-12-18 24:02:13 +01:00", "2026-12-18 10:02:13 *01:00", "2026-12-18T10:02:13 +01:00",
                            "2026-12-1a 10:02:13 +01:00", "2026-12-00 10:02:13 +01:00", "2026-12-18 10:60:13 +01:00"})
        EXPECT_FALSE(ParseJournalStamp(bad)) << bad;
}

TEST(JournalText, MomentsAndEventsAsTheShopReadsThem) {
    const LocalTime noon{2026, 12, 18, 12, 2, 0, 60};
    const LocalTime tomorrow{2026, 12, 19, 2, 2, 0, 60};
    EXPECT_EQ(MomentText(kMorning, noon), "12:02");
    EXPECT_EQ(MomentText(kMorning, tomorrow), "le 2026-12-19 à 02:02");
    EXPECT_EQ(MomentText(kMorning, LocalTime{2027, 12, 18, 9, 5, 0, 60}), "le 2027-12-18 à 09:05"); // a year on
    EXPECT_EQ(MomentText(kMorning, LocalTime{2026, 11, 18, 9, 5, 0, 60}), "le 2026-11-18 à 09:05");

    EXPECT_EQ(journal_event::Activated("4821", MomentText(kMorning, noon)),
              "Télémaintenance activée : code 4821, fin prévue à 12:02");
    EXPECT_EQ(journal_event::Activated("4821", MomentText(kMorning, tomorrow)),
              "Télémaintenance activée : code 4821, fin prévue le 2026-12-19 à 02:02");
    EXPECT_EQ(journal_event::Extended("14:02"), "Temps prolongé : fin prévue à 14:02");
    EXPECT_EQ(journal_event::ExtendedIdle(14400), "Temps prolongé : la prochaine télémaintenance durera 240 minutes");
    EXPECT_EQ(journal_event::UnrecordedEnd("10:02"),
              "Fin non enregistrée : le programme s'est arrêté pendant la télémaintenance ouverte à 10:02");
    EXPECT_EQ(journal_event::UnrecordedEnd("le 2026-12-17 à 10:02"),
              "Fin non enregistrée : le programme s'est arrêté pendant la télémaintenance ouverte le 2026-12-17 à 10:02");
    EXPECT_EQ(journal_event::Installed("2.0", "2.1"), "Mise à jour installée : 2.0 → 2.1");
}

TEST(PlanJournalAppend, MarkFirstBreakAfterACutLineMoveAsideOnlyPastTheBound) {
    struct Case {
        uint64_t size;
        char last;
        uint64_t line, max;
        bool moveAside, markFirst, breakFirst;
    } cases[] = {
        {0, 0, 40, 1000, false, true, false},       // a new journal starts with its mark
        {500, '\n', 40, 1000, false, false, false}, // a line after a whole one
        {500, 'e', 40, 1000, false, false, true},   // after a line a power cut left short
        {500, '\r', 40, 1000, false, false, true},  // cut between CR and LF
        {958, '\n', 40, 1000, false, false, false}, // just fits, room kept for a line break
        {959, '\n', 40, 1000, true, true, false},   // one byte more: the journal moves aside first
        {959, 'e', 40, 1000, true, true, false},    // the cut line moves with it; the new file needs no break
        {3, '\xBF', 2000, 1000, false, false, true}, // a mark alone never moves aside, however long the line
        {4, '\n', 2000, 1000, true, true, false},
    };
    for (const auto& c : cases) {
        const JournalAppend plan = PlanJournalAppend(c.size, c.last, c.line, c.max);
        EXPECT_EQ(plan.moveAside, c.moveAside) << c.size;
        EXPECT_EQ(plan.markFirst, c.markFirst) << c.size;
        EXPECT_EQ(plan.breakFirst, c.breakFirst) << c.size;
    }
}
