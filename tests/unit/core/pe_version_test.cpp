#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/pe_version.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// What a test image may change from a well-formed one.
struct Shape {
    bool pe32Plus = false;
    uint32_t fileVersionHigh = 0x00020001; // 2.1
    uint32_t fileVersionLow = 0x00030004;  // .3.4
    uint32_t productVersionHigh = 0x00090009;
    uint32_t resourceType = 16;     // RT_VERSION
    bool iconBeforeVersion = false; // an RT_ICON type and a named type listed first
    uint32_t directoryCount = 16;   // NumberOfRvaAndSizes
    uint32_t resourceRvaShift = 0;  // moves the resource directory's address
    uint32_t dataRvaShift = 0;      // moves the version resource's address
    uint32_t dataSizeCut = 0;       // what the data entry's size leaves out
    uint16_t valueLength = 52;      // of VS_VERSION_INFO
    char16_t keyFirst = u'V';       // first character of its key
    uint32_t signature = 0xFEEF04BD;
};

// A PE image whose one section, .rsrc, holds a version resource (type, name 1, language 0x40C) that ends
// the file: every byte of it is needed.
Bytes MakeImage(const Shape& s = {}) {
    constexpr size_t kPe = 0x40;
    const size_t optional = kPe + 24;
    const size_t optionalSize = s.pe32Plus ? 240 : 224;
    const size_t sectionTable = optional + optionalSize;
    constexpr size_t kRaw = 0x200;
    constexpr uint32_t kVa = 0x3000;
    // The resource tree at kRaw: root, name and language directories, the data entry, the resource.
    const size_t extra = s.iconBeforeVersion ? 16 : 0; // two more entries in the root
    const size_t nameDir = 16 + 8 + extra;
    const size_t langDir = nameDir + 24;
    const size_t dataEntry = langDir + 24;
    const size_t version = dataEntry + 16;
    const size_t versionSize = 40 + 52;
    Bytes b(kRaw + version + versionSize);

    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 0x3C, kPe);
    Put32(b, kPe, 0x00004550);
    Put16(b, kPe + 4, s.pe32Plus ? 0x8664 : 0x14C);
    Put16(b, kPe + 6, 1);
    Put16(b, kPe + 20, static_cast<uint32_t>(optionalSize));
    Put16(b, optional, s.pe32Plus ? 0x20B : 0x10B);
    const size_t directories = optional + (s.pe32Plus ? 112 : 96);
    Put32(b, directories - 4, s.directoryCount);
    Put32(b, directories + 16, kVa + s.resourceRvaShift);
    Put32(b, directories + 20, static_cast<uint32_t>(version + versionSize));

    std::copy_n(".rsrc", 5, b.begin() + static_cast<ptrdiff_t>(sectionTable));
    Put32(b, sectionTable + 8, static_cast<uint32_t>(version + versionSize));
    Put32(b, sectionTable + 12, kVa);
    Put32(b, sectionTable + 16, static_cast<uint32_t>(version + versionSize));
    Put32(b, sectionTable + 20, kRaw);

    const size_t r = kRaw;
    if (s.iconBeforeVersion) {
        Put16(b, r + 12, 1);                    // one named entry
        Put16(b, r + 14, 2);                    // two numbered ones
        Put32(b, r + 16, 0x80000000u | 0x100);  // the named type (its name is never read)
        Put32(b, r + 20, 0x80000000u | 0x7000); // its directory (never followed)
        Put32(b, r + 24, 3);                    // RT_ICON
        Put32(b, r + 28, 0x80000000u | 0x7000);
        Put32(b, r + 32, s.resourceType);
        Put32(b, r + 36, 0x80000000u | static_cast<uint32_t>(nameDir));
    } else {
        Put16(b, r + 14, 1);
        Put32(b, r + 16, s.resourceType);
        Put32(b, r + 20, 0x80000000u | static_cast<uint32_t>(nameDir));
    }
    Put16(b, r + nameDir + 14, 1);
    Put32(b, r + nameDir + 16, 1);
    Put32(b, r + nameDir + 20, 0x80000000u | static_cast<uint32_t>(langDir));
    Put16(b, r + langDir + 14, 1);
    Put32(b, r + langDir + 16, 0x40C);
    Put32(b, r + langDir + 20, static_cast<uint32_t>(dataEntry));
    Put32(b, r + dataEntry, kVa + static_cast<uint32_t>(version) + s.dataRvaShift);
    Put32(b, r + dataEntry + 4, static_cast<uint32_t>(versionSize) - s.dataSizeCut);

    const size_t v = r + version;
    Put16(b, v, static_cast<uint32_t>(versionSize));
    Put16(b, v + 2, s.valueLength);
    const std::u16string key = u"VS_VERSION_INFO";
    for (size_t i = 0; i < key.size(); ++i)
        Put16(b, v + 6 + 2 * i, i == 0 ? s.keyFirst : key[i]);
    Put32(b, v + 40, s.signature);
    Put32(b, v + 44, 0x00010000);
    Put32(b, v + 48, s.fileVersionHigh);
    Put32(b, v + 52, s.fileVersionLow);
    Put32(b, v + 56, s.productVersionHigh);
    return b;
}

TEST(ReadFileVersion, TheFixedFileVersionOfTheFirstVersionResource) {
    const VersionNumber v1234{{2, 1, 3, 4}};
    const struct {
        const char* name;
        Shape shape;
        std::optional<VersionNumber> version;
    } cases[] = {
        {"PE32", {}, v1234},
        {"PE32+", {.pe32Plus = true}, v1234},
        {"other types first", {.iconBeforeVersion = true}, v1234},
        {"the file version, not the product's",
         {.fileVersionHigh = 0x00000007, .fileVersionLow = 0xFFFF0001},
         VersionNumber{{0, 7, 65535, 1}}},
        {"no version resource", {.resourceType = 3}, std::nullopt},
        {"only icons and a named type", {.resourceType = 14, .iconBeforeVersion = true}, std::nullopt},
        {"no resource directory in the headers", {.directoryCount = 2}, std::nullopt},
        {"resources outside every section", {.resourceRvaShift = 0x10000}, std::nullopt},
        {"resource data outside every section", {.dataRvaShift = 0x10000}, std::nullopt},
        {"resource data said to be short", {.dataSizeCut = 1}, std::nullopt},
        {"no fixed part", {.valueLength = 0}, std::nullopt},
        {"another key", {.keyFirst = u'W'}, std::nullopt},
        {"another signature", {.signature = 0xFEEF04BC}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadFileVersion(MakeImage(c.shape)), c.version);
    }
}

TEST(ReadFileVersion, NothingFromAFileCutShortOrNotAnImage) {
    for (const bool plus : {false, true}) {
        const Bytes whole = MakeImage({.pe32Plus = plus});
        ASSERT_TRUE(ReadFileVersion(whole));
        // The resource ends the file: every shorter file lacks some of it.
        for (size_t size = 0; size < whole.size(); ++size)
            EXPECT_EQ(ReadFileVersion(std::span(whole).first(size)), std::nullopt) << size;
    }
    const Bytes whole = MakeImage();
    const struct {
        const char* name;
        size_t at;
        uint8_t value;
    } broken[] = {
        {"no MZ", 0, 'Z'},
        {"header beyond the file", 0x3F, 0x7F},
        {"no PE signature", 0x41, 'X'},
        {"an unknown optional header", 0x40 + 24, 0x0C},
        {"a section table beyond the file", 0x40 + 21, 0xFF},
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b.name);
        Bytes changed = whole;
        changed[b.at] = b.value;
        EXPECT_EQ(ReadFileVersion(changed), std::nullopt);
    }
}

} // namespace
