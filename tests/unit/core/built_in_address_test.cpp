/*
 * Holds BuiltInAddressProblem to the verdicts written in tests/addresses.txt, then follows the
 * accepted update addresses on into ParseUrl and BuildRequest. ReadTable splits each row into
 * kind, verdict, value and refusal words, Unescape turns the written value into its real bytes,
 * and UseOf maps the kind to the enumerator. Each test reads the table afresh, so they share no
 * state.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/built_in_address.h"
#include "core/http_protocol.h"

namespace {

struct Row {
    int line = 0;
    std::string kind;
    bool good = false;
    std::string value;
    std::string words; // what a refusal's reason must contain
};

// \t \r \n \xHH and \\ as in the table's header.
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char e = s[++i];
        // Both hex digits must be there: after a cut-off "\x4" the x is taken as an ordinary
        // escaped character and the 4 follows as text.
        if (e == 'x' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += e == 't' ? '\t' : e == 'r' ? '\r' : e == 'n' ? '\n' : e;
        }
    }
    return out;
}

std::vector<Row> ReadTable() {
    std::ifstream in(std::string(TELEMAINT_SOURCE_DIR) + "/tests/addresses.txt");
    EXPECT_TRUE(in) << "tests/addresses.txt";
    std::vector<Row> rows;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        if (text.empty() || text.front() == '#')
            continue;
        std::istringstream fields(text);
        Row row;
        std::string verdict, value;
        fields >> row.kind >> verdict >> value;
        // The value ends at the first blank, so a blank inside it must be written as an escape;
        // the rest of the line is the refusal's words, left empty on a good row.
        std::getline(fields >> std::ws, row.words);
        EXPECT_TRUE(verdict == "good" || verdict == "bad") << "line " << number << ": " << text;
        // A bad row must say why and a good row must not, otherwise an empty search text would
        // match any reason.
        EXPECT_EQ(verdict == "bad", !row.words.empty()) << "line " << number << ": " << text;
        row.line = number;
        row.good = verdict == "good";
        row.value = Unescape(value);
        rows.push_back(row);
    }
    return rows;
}

BuiltInAddress UseOf(const std::string& kind) {
    if (kind == "update-url")
        return BuiltInAddress::UpdateBase;
    if (kind == "site-url")
        return BuiltInAddress::VendorSite;
    // An unknown kind fails the test here, then is still judged as a support host so that the
    // remaining rows run.
    EXPECT_EQ(kind, "support-host");
    return BuiltInAddress::SupportHost;
}

TEST(BuiltInAddress, JudgesEachAddressOfTheSharedTable) {
    const std::vector<Row> rows = ReadTable();
    // Without a minimum, an unreadable or shortened table would let the loop pass with little or
    // nothing checked.
    ASSERT_GT(rows.size(), 50u);
    for (const Row& row : rows) {
        SCOPED_TRACE("tests/addresses.txt:" + std::to_string(row.line) + " " + row.kind + " " + row.value);
        const auto problem = BuiltInAddressProblem(UseOf(row.kind), row.value);
        if (row.good)
            EXPECT_FALSE(problem) << *problem;
        else
            EXPECT_NE(problem.value_or("(accepted)").find(row.words), std::string::npos)
                << problem.value_or("(accepted)");
    }
}

// What the program then does with an accepted update address: it asks for the path exactly as written
// followed by the file's name, from the host and port written.
TEST(BuiltInAddress, TheProgramFetchesAnAcceptedUpdateAddressAsWritten) {
    for (const Row& row : ReadTable()) {
        if (!row.good || row.kind != "update-url")
            continue;
        SCOPED_TRACE(row.value);
        const size_t hostStart = row.value.find("://") + 3;
        const size_t pathStart = row.value.find('/', hostStart);
        const std::string authority = row.value.substr(hostStart, pathStart - hostStart);
        const auto url = ParseUrl(row.value + "UpdMaint.par");
        ASSERT_TRUE(url);
        EXPECT_EQ(url->scheme, "http");
        const std::string request = BuildRequest(*url);
        EXPECT_TRUE(request.starts_with("GET " + row.value.substr(pathStart) + "UpdMaint.par HTTP/1.0\r\n"))
            << request;
        // Port 80 is left out of the Host line, so "h:80" is expected as "h", while "h:8080" does
        // not end in ":80" and stays whole.
        const std::string hostLine =
            authority.ends_with(":80") ? authority.substr(0, authority.size() - 3) : authority;
        EXPECT_NE(request.find("\r\nHost: " + hostLine + "\r\n"), std::string::npos) << request;
    }
}

} // namespace
