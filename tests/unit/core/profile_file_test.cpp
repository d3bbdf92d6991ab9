#include "core/profile_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {
// The bytes of `ascii` as UTF-16, little- or big-endian, after its mark.
std::string Utf16(std::string_view ascii, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : ascii) {
        out += bigEndian ? '\0' : c;
        out += bigEndian ? c : '\0';
    }
    return out;
}
} // namespace

TEST(ProfileFile, FindsTheKeyAsTheProfileFunctionsDoWhateverTheEncoding) {
    const std::string plain = "[GLOBAL]\r\nVERSION=2.1\r\n";
    const struct {
        const char* name;
        std::string bytes;
        std::optional<std::string> value; // nothing: no GLOBAL/VERSION at all
    } cases[] = {
        {"CR LF", plain, "2.1"},
        {"LF alone", "[GLOBAL]\nVERSION=2.1\n", "2.1"},
        {"CR alone", "[GLOBAL]\rVERSION=2.1\r", "2.1"},
        {"no final line break", "[GLOBAL]\nVERSION=2.1", "2.1"},
        {"a UTF-8 mark", "\xEF\xBB\xBF" + plain, "2.1"},
        {"UTF-16 LE after its mark", Utf16(plain, false), "2.1"},
        {"UTF-16 BE after its mark", Utf16(plain, true), "2.1"},
        {"UTF-16 LE with LF alone", Utf16("[GLOBAL]\nVERSION=2.1\n", false), "2.1"},
        {"names in any case, blanks around", " [ global ] \r\n\tVersion\t= 2.1 \x1A\r\n", "2.1"},
        {"one pair of quotes", "[GLOBAL]\r\nVERSION=\"2.1\"\r\n", "2.1"},
        {"single quotes", "[GLOBAL]\r\nVERSION='2.1'\r\n", "2.1"},
        {"unpaired quote kept", "[GLOBAL]\r\nVERSION=\"2.1\r\n", "\"2.1"},
        {"other sections and keys around",
         "[A]\r\nVERSION=1\r\n[GLOBAL]\r\nVERSIONS=3\r\nVERSION=2.1\r\n[B]\r\n", "2.1"},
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
    for (const auto& c : cases)
        EXPECT_EQ(ReadProfileString(c.bytes, "GLOBAL", "VERSION"), c.value) << c.name;
}

TEST(ProfileFile, GivesAtMostTheProfileFunctionsBuffer) {
    const std::string value(3000, 'v');
    EXPECT_EQ(ReadProfileString("[GLOBAL]\r\nVERSION=" + value + "\r\n", "GLOBAL", "VERSION"),
              value.substr(0, kProfileValueMaxUnits));
}

TEST(ProfileFile, TextComesAsUtf8WithoutItsMark) {
    EXPECT_EQ(ProfileText("\xEF\xBB\xBF"
                          "caf\xC3\xA9"),
              "caf\xC3\xA9");
    EXPECT_EQ(ProfileText("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(ProfileText(std::string("\xFF\xFE"
                                      "c\0\xE9\0",
                                      6)),
              "c\xC3\xA9");
    EXPECT_EQ(ProfileText(std::string("\xFE\xFF\0c\0\xE9", 6)), "c\xC3\xA9");
}
