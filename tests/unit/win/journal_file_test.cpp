// The journal's file under Wine: real files in a temporary folder, real writers side by side.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/journal_text.h"
#include "core/utf.h"
#include "test_support.h"
#include "win/journal_file.h"

namespace {
constexpr LocalTime kAt{2026, 12, 18, 10, 2, 13, 60};

struct Journal {
    TempDir dir;
    std::string path = dir.File("journal.txt");
    std::string older = dir.File("journal.1.txt");
    DWORD Append(const std::string& event, uint64_t maxBytes = kJournalMaxBytes) const {
        return AppendJournalLine(path, older, JournalLine(kAt, event), maxBytes);
    }
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start) + "<cut>");
    return lines;
}
} // namespace

TEST(JournalFile, AppendsWholeLinesAfterItsMarkAndMendsALineCutShort) {
    const Journal j;
    ASSERT_EQ(j.Append("Télémaintenance activée : code 4821, fin prévue à 12:02"), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(j.Append("Relié au support"), static_cast<DWORD>(ERROR_SUCCESS));
    const std::string first = ReadFileBytes(j.path);
    EXPECT_EQ(first, std::string(kJournalMark) + "2026-12-18 10:02:13 +01:00 Télémaintenance activée : code 4821, fin "
                                                 "prévue à 12:02\r\n2026-12-18 10:02:13 +01:00 Relié au support\r\n");

    // A power cut in the middle of a line: the next one starts on a line of its own, and the cut one stays.
    WriteFileBytes(j.path, first + "2026-12-18 10:03:00 +01:00 Télémain");
    ASSERT_EQ(j.Append("Télémaintenance désactivée"), static_cast<DWORD>(ERROR_SUCCESS));
    const std::vector<std::string> lines = Lines(ReadFileBytes(j.path).substr(kJournalMark.size()));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "2026-12-18 10:03:00 +01:00 Télémain");
    EXPECT_EQ(lines[3], "2026-12-18 10:02:13 +01:00 Télémaintenance désactivée");
}

TEST(JournalFile, PastItsBoundTheOldLinesMoveAsideByteForByte) {
    const Journal j;
    WriteFileBytes(j.older, "an earlier journal, replaced\r\n");
    ASSERT_EQ(j.Append("first"), static_cast<DWORD>(ERROR_SUCCESS));
    const std::string line = JournalLine(kAt, "Relié au support");
    const uint64_t bound = 4096;
    while (ReadFileBytes(j.path).size() + line.size() + 2 <= bound)
        ASSERT_EQ(j.Append("Relié au support", bound), static_cast<DWORD>(ERROR_SUCCESS));
    const std::string old = ReadFileBytes(j.path);
    EXPECT_LE(old.size(), bound);
    EXPECT_GT(old.size() + line.size() + 2, bound) << "just under the bound";

    ASSERT_EQ(j.Append("Télémaintenance désactivée", bound), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(ReadFileBytes(j.older), old);
    EXPECT_EQ(ReadFileBytes(j.path),
              std::string(kJournalMark) + JournalLine(kAt, "Télémaintenance désactivée"));
}

TEST(JournalFile, AJournalThatCannotBeWrittenSaysWhyAndStaysAsItWas) {
    const Journal j;
    ASSERT_EQ(j.Append("kept"), static_cast<DWORD>(ERROR_SUCCESS));
    const std::string before = ReadFileBytes(j.path);
    {
        // Another program holds it without sharing writes (as a scanner or an editor may).
        const UniqueFile held(CreateFileW(Widen(j.path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        EXPECT_EQ(j.Append("lost"), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    EXPECT_EQ(ReadFileBytes(j.path), before);

    // A folder where the journal goes.
    const Journal folder;
    ASSERT_TRUE(CreateDirectoryW(Widen(folder.path).c_str(), nullptr));
    EXPECT_NE(folder.Append("lost"), static_cast<DWORD>(ERROR_SUCCESS));
    RemoveDirectoryW(Widen(folder.path).c_str());
}

TEST(JournalFile, WritersAtOnceNeverShareALine) {
    const Journal j;
    constexpr int kEach = 150;
    // Long lines, so that a write cut in two by another would show.
    const std::string a(300, 'a'), b(300, 'b');
    {
        TestThread first([&] {
            for (int i = 0; i < kEach; ++i)
                EXPECT_EQ(j.Append(a), static_cast<DWORD>(ERROR_SUCCESS));
        });
        TestThread second([&] {
            for (int i = 0; i < kEach; ++i)
                EXPECT_EQ(j.Append(b), static_cast<DWORD>(ERROR_SUCCESS));
        });
    }
    const std::vector<std::string> lines = Lines(ReadFileBytes(j.path).substr(kJournalMark.size()));
    ASSERT_EQ(lines.size(), 2u * kEach);
    int as = 0;
    for (const std::string& line : lines) {
        const std::string event = line.substr(JournalStamp(kAt).size() + 1);
        ASSERT_TRUE(event == a || event == b) << line;
        as += event == a;
    }
    EXPECT_EQ(as, kEach);
}

TEST(ChannelMarker, OnlyAMarkerNoProgramHoldsIsTakenAtTheNextStart) {
    const TempDir dir;
    ChannelMarker held;
    ASSERT_EQ(held.Hold(dir.File("journal.ouvert.1"), "2026-12-18 10:02:13 +01:00"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(TakeLeftMarkers(dir.Path(), "journal.ouvert.").empty()) << "a running channel's marker";
    // One a program left behind (killed during its channel).
    WriteFileBytes(dir.File("journal.ouvert.2"), "2026-12-17 09:00:00 +01:00");
    const std::vector<std::string> left = TakeLeftMarkers(dir.Path(), "journal.ouvert.");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], "2026-12-17 09:00:00 +01:00");
    EXPECT_EQ(GetFileAttributesW(Widen(dir.File("journal.ouvert.2")).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(TakeLeftMarkers(dir.Path(), "journal.ouvert.").empty()) << "taken once";

    held.Release();
    EXPECT_FALSE(held.Held());
    EXPECT_EQ(GetFileAttributesW(Widen(dir.File("journal.ouvert.1")).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(LocalTimeIn, TellsTheShopsClockWithItsOffset) {
    const LocalTime now = LocalTimeIn();
    EXPECT_TRUE(ParseJournalStamp(JournalStamp(now))) << JournalStamp(now);
    SYSTEMTIME local;
    GetLocalTime(&local);
    EXPECT_EQ(now.year, local.wYear);
    EXPECT_EQ(now.hour, local.wHour);
    // A day ahead is the next day, at the same minute.
    const LocalTime tomorrow = LocalTimeIn(24 * 3600);
    EXPECT_NE(MomentText(now, tomorrow).rfind("le ", 0), std::string::npos);
    EXPECT_EQ(MomentText(now, LocalTimeIn(0)).size(), 5u);
}
