/*
 * Holds the README's table of update lines and the update_line strings to one another. The table's
 * rows are read from the source tree and the quoted texts of their first column become a set,
 * which is compared with the catalogue in both directions. A separate test looks for repeats
 * within the catalogue itself.
 */
#include "core/update_lines.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {
// The rows of the README's table of update lines: what it promises a vendor of each line.
std::vector<std::string> ReadmeTableRows() {
    std::ifstream in(TELEMAINT_SOURCE_DIR "/README.md");
    std::vector<std::string> rows;
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        // A heading of any level sets the flag afresh, so the section ends at the next heading,
        // whatever its depth.
        if (line.starts_with("#"))
            inSection = line.find("Every line an update can end in") != std::string::npos;
        else if (inSection && line.starts_with("| \""))
            rows.push_back(line);
    }
    return rows;
}

// The quoted texts of the table's first column.
std::set<std::string> QuotedLines(const std::vector<std::string>& rows) {
    std::set<std::string> lines;
    static const std::regex kQuoted("\"([^\"]+)\"");
    for (const std::string& row : rows) {
        // The search starts past the leading bar: | "A" or "B" | text | is cut to | "A" or "B",
        // from which the loop takes A and B.
        const std::string first = row.substr(0, row.find(" | ", 2));
        for (std::sregex_iterator it(first.begin(), first.end(), kQuoted), end; it != end; ++it)
            lines.insert((*it)[1]);
    }
    return lines;
}
} // namespace

TEST(UpdateLines, TheReadmeTableAndTheCatalogueNameTheSameLines) {
    const std::set<std::string> documented = QuotedLines(ReadmeTableRows());
    ASSERT_FALSE(documented.empty()) << "the README has no table of update lines";
    for (const char* line : update_line::kFixed)
        EXPECT_TRUE(documented.contains(line)) << "the README's table does not tell of: " << line;
    EXPECT_TRUE(documented.contains(update_line::kInstalledBox))
        << "the README's table does not tell of the box";
    // A line the README promises the program no longer shows misleads a vendor as much.
    const std::set<std::string> catalogued(update_line::kFixed.begin(), update_line::kFixed.end());
    // Lines that carry numbers are compared whole, so the numbers here have to be those of the
    // README's examples.
    const std::string mismatch = update_line::VersionMismatch("2.0", "2.1");
    const std::string belowFloor = update_line::BelowFloor("2.3");
    EXPECT_TRUE(documented.contains(belowFloor)) << "the README's table does not tell of: " << belowFloor;
    for (const std::string& line : documented) {
        if (line.starts_with("Mise à jour")) {
            EXPECT_TRUE(catalogued.contains(line) || line == mismatch || line == belowFloor)
                << "the README tells of a line the program does not show: " << line;
        }
    }
}

TEST(UpdateLines, EachFixedLineIsOneAndOnlyOnce) {
    // The set compares texts, not pointers, so a repeated line leaves it smaller than kFixed.
    const std::set<std::string> distinct(update_line::kFixed.begin(), update_line::kFixed.end());
    EXPECT_EQ(distinct.size(), update_line::kFixed.size());
}
