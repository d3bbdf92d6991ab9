/*
 * Checks reading, decoding and rewriting INI-style profile files held as byte strings, with no
 * file on disk. ReadCases feeds two tests: one compares what ReadProfileString finds, the other
 * passes the same bytes through SetProfileString and reads them again, so a new row has to hold
 * for both. A separate table pins the exact bytes written, since reading back cannot show a
 * changed line break, encoding or neighbouring line.
 */
#include "core/profile_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/utf.h"

namespace {
// The bytes of `utf8` as UTF-16, little- or big-endian, after its mark.
std::string Utf16(std::string_view utf8, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // Each wide unit becomes two bytes, which relies on the 16-bit wchar_t of Windows. The euro
    // sign, 20AC, is appended as AC 20 in little-endian and as 20 AC in big-endian.
    for (const wchar_t unit : Widen(utf8)) {
        const auto high = static_cast<char>((unit >> 8) & 0xFF);
        const auto low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

using namespace std::string_literals; // "...\0..."s keeps its NULs

struct ReadCase {
    const char* name;
    std::string bytes;
    // An empty string is a different result: "VERSION=" gives one, a missing key gives nothing.
    std::optional<std::string> value; // nothing: no such key at all
    // Defaults come last so that a row names its section and key only when they differ.
    const char* section = "GLOBAL";
    const char* key = "VERSION";
};

// Files of every shape, and what the profile functions find in them.
std::vector<ReadCase> ReadCases() {
    const std::string plain = "[GLOBAL]\r\nVERSION=2.1\r\n";
    // Some rows turn on the order of steps. A NUL cuts the value before quotes are stripped, so
    // the quoted value with a NUL inside keeps its opening quote. A header runs to its last ], so
    // "[GLOBAL]x]" names the section "GLOBAL]x" and "[GLOBAL] ]" is not GLOBAL either. Only the
    // first section of a name is searched, so a VERSION in the second GLOBAL is not found.
    return {
        {"CR LF", plain, "2.1"},
        {"LF alone", "[GLOBAL]\nVERSION=2.1\n", "2.1"},
        {"CR alone", "[GLOBAL]\rVERSION=2.1\r", "2.1"},
        {"no final line break", "[GLOBAL]\nVERSION=2.1", "2.1"},
        {"a UTF-8 mark", "\xEF\xBB\xBF" + plain, "2.1"},
        {"UTF-16 LE after its mark", Utf16(plain, false), "2.1"},
        {"UTF-16 BE after its mark", Utf16(plain, true), "2.1"},
        {"UTF-16 LE with LF alone", Utf16("[GLOBAL]\nVERSION=2.1\n", false), "2.1"},
        {"UTF-16 LE beyond U+00FF", Utf16("[GLOBAL]\r\nVERSION=2.1 \xC5\x92\xE2\x82\xAC\r\n", false),
         "2.1 \xC5\x92\xE2\x82\xAC"},
        {"UTF-16 BE beyond U+00FF", Utf16("[GLOBAL]\r\nVERSION=\xE2\x82\xAC\r\n", true), "\xE2\x82\xAC"},
        {"UTF-16 with an odd last byte, dropped", Utf16("[GLOBAL]\r\nVERSION=2.1", false) + "A", "2.1"},
        {"names in any case, blanks around", " [ global ] \r\n\tVersion\t= 2.1 \x1A\r\n", "2.1"},
        {"a Z in the names, in another case", "[zone]\r\nsize=2.1\r\n", "2.1", "ZONE", "SIZE"},
        {"a section differing after its first letter", "[GLOBAX]\r\nVERSION=2.1\r\n", std::nullopt},
        {"a key differing after its first letter", "[GLOBAL]\r\nVERSIOM=2.1\r\n", std::nullopt},
        {"one pair of quotes", "[GLOBAL]\r\nVERSION=\"2.1\"\r\n", "2.1"},
        {"single quotes", "[GLOBAL]\r\nVERSION='2.1'\r\n", "2.1"},
        {"quotes around nothing", "[GLOBAL]\r\nVERSION=\"\"\r\n", ""},
        {"unpaired quote kept", "[GLOBAL]\r\nVERSION=\"2.1\r\n", "\"2.1"},
        {"a NUL ends the value", "[GLOBAL]\r\nVERSION=2.1\0junk\r\n"s, "2.1"},
        {"a NUL before the closing quote", "[GLOBAL]\r\nVERSION=\"2.1\0junk\"\r\n"s, "\"2.1"},
        {"other sections and keys around",
         "[A]\r\nVERSION=1\r\n[GLOBAL]\r\nVERSIONS=3\r\nVERSION=2.1\r\n[B]\r\n", "2.1"},
        {"a line neither header nor key", "[GLOBAL]\r\nsome notes\r\nVERSION=2.1\r\n", "2.1"},
        {"the first of two keys", "[GLOBAL]\r\nVERSION=2.1\r\nVERSION=3\r\n", "2.1"},
        {"a header without ] below stays in the section", "[GLOBAL]\r\n[Notes\r\nVERSION=2.1\r\n", "2.1"},
        {"a header up to its last ]", "[GLOBAL]x]\r\nVERSION=1\r\n[GLOBAL] ]\r\nVERSION=2.1\r\n",
         std::nullopt},
        {"Windows-1252 bytes around", "[GLOBAL]\r\nNOTE=\xE9t\xE9\r\nVERSION=2.1\r\n", "2.1"},
        {"empty value", "[GLOBAL]\r\nVERSION=\r\n", ""},
        {"blank value", "[GLOBAL]\r\nVERSION=  \r\n", ""},
        {"the key without =", "[GLOBAL]\r\nVERSION\r\n", ""},
        {"empty file", "", std::nullopt},
        {"a web page", "<!DOCTYPE html>\n<html><body>Not here</body></html>\n", std::nullopt},
        {"no GLOBAL section", "[OTHER]\r\nVERSION=2.1\r\n", std::nullopt},
        {"the key outside any section", "VERSION=2.1\r\n[GLOBAL]\r\n", std::nullopt},
        {"GLOBAL without the key", "[GLOBAL]\r\nVERSIONS=2.1\r\n", std::nullopt},
        {"the key in a second GLOBAL only", "[GLOBAL]\r\nA=1\r\n[GLOBAL]\r\nVERSION=2.1\r\n", std::nullopt},
        {"the GLOBAL header without ]", "[GLOBAL\r\nVERSION=2.1\r\n", std::nullopt},
        {"UTF-16 without its mark", Utf16(plain, false).substr(2), std::nullopt},
    };
}
} // namespace

TEST(ProfileFile, FindsTheKeyAsTheProfileFunctionsDoWhateverTheEncoding) {
    for (const ReadCase& c : ReadCases())
        EXPECT_EQ(ReadProfileString(c.bytes, c.section, c.key), c.value) << c.name;
}

TEST(ProfileFile, GivesAtMostTheProfileFunctionsBuffer) {
    // ASCII letters take one byte and one UTF-16 unit each, so substr can count in units. The cut
    // shows only while the limit is below 3000.
    const std::string value(3000, 'v');
    EXPECT_EQ(ReadProfileString("[GLOBAL]\r\nVERSION=" + value + "\r\n", "GLOBAL", "VERSION"),
              value.substr(0, kProfileValueMaxUnits));
}

TEST(ProfileFile, TextComesAsUtf8WithoutItsMark) {
    // The literal is split because a hex escape takes in every hex digit that follows: c, a and f
    // would become part of \xBF.
    EXPECT_EQ(ProfileText("\xEF\xBB\xBF"
                          "caf\xC3\xA9"),
              "caf\xC3\xA9");
    // Without a mark, the lone E9 is not valid UTF-8 and is taken as the Windows-1252 é.
    EXPECT_EQ(ProfileText("caf\xE9"), "caf\xC3\xA9");
    // The length is given because the text holds NULs: two bytes of mark, then two for each of the
    // two characters.
    EXPECT_EQ(ProfileText(std::string("\xFF\xFE"
                                      "c\0\xE9\0",
                                      6)),
              "c\xC3\xA9");
    EXPECT_EQ(ProfileText(std::string("\xFE\xFF\0c\0\xE9", 6)), "c\xC3\xA9");
}

// Whatever shape the file has, what is written is what both readers then find, and nothing else moves.
TEST(ProfileFile, WhatIsWrittenReadsBack) {
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.name);
        // The empty value must read back as empty, not as absent; the last one goes beyond ASCII,
        // which can change the file's encoding.
        for (const char* value : {"3.0", "", "3.0 \xC3\xA9\xE2\x82\xAC"})
            EXPECT_EQ(ReadProfileString(SetProfileString(c.bytes, c.section, c.key, value), c.section, c.key),
                      value);
        // The key looked up must stay as it was, even when absent: in the empty file this creates
        // GLOBAL with NOTE alone, and VERSION is still not found.
        EXPECT_EQ(ReadProfileString(SetProfileString(c.bytes, c.section, "NOTE", "x"), c.section, c.key),
                  c.value)
            << "another key set";
    }
}

// Added text brings CR LF whatever the file uses. After A=1 in the LF file, CR LF goes in before
// VERSION=3.0 and the old LF then ends the new line. An existing key's line is replaced whole,
// with the key spelled as the caller gives it, so the indented "version = 2.0" becomes
// "VERSION=3.0".
TEST(ProfileFile, WritesTheKeysLineAndKeepsEveryOtherByte) {
    const struct {
        const char* name;
        std::string before;
        std::string after;
        const char* value = "3.0";
    } cases[] = {
        {"no file yet", "", "[GLOBAL]\r\nVERSION=3.0\r\n"},
        {"the key's line rewritten, Windows-1252 bytes kept",
         "[A]\r\nX=\xE9\r\n[GLOBAL]\r\n  version = 2.0 \r\nB=1\r\n",
         "[A]\r\nX=\xE9\r\n[GLOBAL]\r\nVERSION=3.0\r\nB=1\r\n"},
        {"the key without =", "[GLOBAL]\r\nVERSION\r\n", "[GLOBAL]\r\nVERSION=3.0\r\n"},
        {"added after the section's last line", "[GLOBAL]\nA=1\n\n[B]\n",
         "[GLOBAL]\nA=1\r\nVERSION=3.0\n\n[B]\n"},
        {"added under a bare header", "[GLOBAL]\r\n", "[GLOBAL]\r\nVERSION=3.0\r\n"},
        {"added to the first GLOBAL only", "[GLOBAL]\r\nA=1\r\n[GLOBAL]\r\nVERSION=2\r\n",
         "[GLOBAL]\r\nA=1\r\nVERSION=3.0\r\n[GLOBAL]\r\nVERSION=2\r\n"},
        {"a header without ] is a line of the section", "[GLOBAL]\r\n[Notes\r\n",
         "[GLOBAL]\r\n[Notes\r\nVERSION=3.0\r\n"},
        {"a section added after a last line without its break", "[A]\r\nX=1",
         "[A]\r\nX=1\r\n[GLOBAL]\r\nVERSION=3.0\r\n"},
        {"a section added after a last line break", "[A]\n", "[A]\n[GLOBAL]\r\nVERSION=3.0\r\n"},
        {"a UTF-8 mark dropped", "\xEF\xBB\xBF[GLOBAL]\r\nVERSION=2\r\n", "[GLOBAL]\r\nVERSION=3.0\r\n"},
        {"UTF-16 LE kept", Utf16("[GLOBAL]\r\nNOTE=\xC3\xA9\r\nVERSION=2\r\n", false),
         Utf16("[GLOBAL]\r\nNOTE=\xC3\xA9\r\nVERSION=3.0\r\n", false)},
        {"UTF-16 BE written as LE", Utf16("[GLOBAL]\r\nVERSION=2\r\n", true),
         Utf16("[GLOBAL]\r\nVERSION=3.0\r\n", false)},
        {"a value beyond ASCII makes Windows-1252 UTF-16", "[A]\r\nX=\xE9\r\n",
         Utf16("[A]\r\nX=\xC3\xA9\r\n[GLOBAL]\r\nVERSION=3.0 \xE2\x82\xAC\r\n", false), "3.0 \xE2\x82\xAC"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SetProfileString(c.before, "GLOBAL", "VERSION", c.value), c.after) << c.name;
}

// Written as they are, these would not read back: a line break, even CR alone, starts another
// line, a NUL ends the value, "A=B=3.0" is key A with value "B=3.0", and "[X]=3.0" is a header for
// X.
TEST(ProfileFile, RefusesAnEntryThatWouldReadAsOtherLines) {
    const struct {
        std::string section, key, value;
    } cases[] = {
        {"GLOBAL", "VERSION", "3.0\r\n[OTHER]"},
        {"GLOBAL", "VERSION", "3.0\nX=1"},
        {"GLOBAL", "VERSION", "3.0\0x"s},
        {"GLOB\rAL", "VERSION", "3.0"},
        {"GLOBAL", "A=B", "3.0"},
        {"GLOBAL", "[X]", "3.0"},
    };
    for (const auto& c : cases)
        EXPECT_THROW((void)SetProfileString("[GLOBAL]\r\n", c.section, c.key, c.value), std::invalid_argument)
            << c.section << "/" << c.key << "=" << c.value;
}
