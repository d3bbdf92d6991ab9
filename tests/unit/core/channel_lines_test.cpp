/*
 * Checks the texts that the channel line can show, and that the README documents exactly those.
 * The set of shown lines is built from channel_line::kFixed plus one Unreachable line for each
 * entry of kSupportReasons, and is compared in both directions with the quoted texts
 * ReadmeChannelLines takes from the README. A new or reworded line therefore needs the same change
 * in the README's table.
 */
#include "core/channel_lines.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {
// The quoted texts of the first column of the README's table of channel lines.
std::set<std::string> ReadmeChannelLines() {
    std::ifstream in(TELEMAINT_SOURCE_DIR "/README.md");
    std::set<std::string> lines;
    bool inSection = false;
    static const std::regex kQuoted("\"([^\"]+)\"");
    for (std::string line; std::getline(in, line);) {
        // Any line starting with "#" decides the section anew, so the next heading of whatever
        // level ends the table's section.
        if (line.starts_with("#"))
            inSection = line.find("Every line the channel can show") != std::string::npos;
        else if (inSection && line.starts_with("| \"")) {
            // The search starts at 2, past the row's opening bar, so the cut falls at the end of
            // the first cell; quoted words in later cells are not taken for channel lines.
            const std::string first = line.substr(0, line.find(" | ", 2));
            // One cell may quote several lines; group 1 is the text without its quotes.
            for (std::sregex_iterator it(first.begin(), first.end(), kQuoted), end; it != end; ++it)
                lines.insert((*it)[1]);
        }
    }
    return lines;
}
} // namespace

TEST(ChannelLines, EachReasonNamesTheSupportServerInItsDetail) {
    std::set<std::string> shorts;
    for (const SupportReason r : kSupportReasons) {
        const SupportReasonText text = DescribeSupportReason(r, "support.example.com", 5500, "Délai dépassé.");
        EXPECT_NE(text.detail.find("support.example.com, port 5500"), std::string::npos) << text.detail;
        EXPECT_FALSE(text.shortText.empty());
        // Short enough for the line beside "Support injoignable : ".
        EXPECT_LE(text.shortText.size(), 30u) << text.shortText;
        // insert reports false for a text already in the set, so two reasons can't share a short
        // text.
        EXPECT_TRUE(shorts.insert(text.shortText).second) << "twice: " << text.shortText;
    }
    EXPECT_EQ(channel_line::Unreachable(DescribeSupportReason(SupportReason::Refused, "h", 1).shortText),
              "Support injoignable : connexion refusée");
    EXPECT_NE(
        DescribeSupportReason(SupportReason::Other, "h", 1, "Délai dépassé.").detail.find("Délai dépassé."),
        std::string::npos);
}

// The README tells a vendor what each line means: every line the window can show is there, and nothing
// it no longer shows.
TEST(ChannelLines, TheReadmeTableAndTheCatalogueNameTheSameLines) {
    const std::set<std::string> documented = ReadmeChannelLines();
    // A reworded section heading leaves the set empty; stopping here gives one clear message
    // instead of one for each shown line.
    ASSERT_FALSE(documented.empty()) << "the README has no table of channel lines";
    std::set<std::string> shown(channel_line::kFixed.begin(), channel_line::kFixed.end());
    for (const SupportReason r : kSupportReasons)
        shown.insert(channel_line::Unreachable(DescribeSupportReason(r, "h", 1).shortText));
    for (const std::string& line : shown)
        EXPECT_TRUE(documented.contains(line)) << "the README's table does not tell of: " << line;
    for (const std::string& line : documented)
        EXPECT_TRUE(shown.contains(line)) << "the README tells of a line the window does not show: " << line;
}
