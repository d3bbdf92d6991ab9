#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/pe_version.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Fault = VersionResourceFault;

void Put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}
void Pad4(Bytes& b) {
    b.resize((b.size() + 3) & ~size_t{3});
}

// A block of a version resource: length, value length, type, key, padding, value, then its children.
Bytes Block(std::u16string_view key, uint16_t valueLength, uint16_t type, const Bytes& value,
            const std::vector<Bytes>& children = {}) {
    Bytes b(6);
    Put16(b, 2, valueLength);
    Put16(b, 4, type);
    for (const char16_t c : key) {
        b.push_back(static_cast<uint8_t>(c));
        b.push_back(static_cast<uint8_t>(c >> 8));
    }
    b.insert(b.end(), {0, 0});
    Pad4(b);
    b.insert(b.end(), value.begin(), value.end());
    for (const Bytes& child : children) {
        Pad4(b);
        b.insert(b.end(), child.begin(), child.end());
    }
    Put16(b, 0, static_cast<uint32_t>(b.size()));
    return b;
}

Bytes Text(std::u16string_view key, std::u16string_view text) {
    Bytes value;
    for (const char16_t c : text) {
        value.push_back(static_cast<uint8_t>(c));
        value.push_back(static_cast<uint8_t>(c >> 8));
    }
    value.insert(value.end(), {0, 0});
    return Block(key, static_cast<uint16_t>(text.size() + 1), 1, value);
}

// What a test image may change from a well-formed one.
struct Shape {
    bool pe32Plus = false;
    uint32_t fileVersionHigh = 0x00020001; // 2.1
    uint32_t fileVersionLow = 0x00030004;  // .3.4
    uint32_t productVersionHigh = 0x00090009;
    uint32_t resourceType = 16;        // RT_VERSION
    bool iconBeforeVersion = false;    // an RT_ICON type and a named type listed first
    bool versionTypeTwice = false;     // a second RT_VERSION entry in the root
    std::vector<uint32_t> names = {1}; // under RT_VERSION (0x80000000 | where: a name given as text)
    uint32_t languages = 1;
    uint32_t directoryCount = 16;  // NumberOfRvaAndSizes
    uint32_t resourceRvaShift = 0; // moves the resource directory's address
    uint32_t dataRvaShift = 0;     // moves the version resource's address
    uint32_t dataSizeCut = 0;      // what the data entry's size leaves out
    uint32_t virtualSizeCut = 0;   // what of the section's raw data is not loaded
    bool noVirtualSize = false;    // a VirtualSize of 0: the raw data is loaded whole
    bool dataEntryLast = false;    // the data entry after the resource, ending the section
    bool codeSectionFirst = false; // a .text section listed before .rsrc, ending where it begins
    bool rsrcUncounted = false;    // with codeSectionFirst: NumberOfSections counts .text alone
    uint16_t valueLength = 52;     // of VS_VERSION_INFO
    char16_t keyFirst = u'V';      // first character of its key
    uint32_t signature = 0xFEEF04BD;
    // The StringFileInfo: none when there are no tables; each table holds these strings.
    std::vector<std::vector<Bytes>> stringTables = {{Text(u"CompanyName", u"Veltrane Logiciels"),
                                                     Text(u"OriginalFilename", u"Telemaintenance.exe"),
                                                     Text(u"ProductVersion", u"9.9")}};
    std::u16string stringFileInfoKey = u"StringFileInfo";
    bool stringFileInfoTwice = false;
    uint16_t firstStringLength = 0; // when not 0, the first string's length field
    size_t nameDirShift = 0;        // moves the name directory (to an odd offset, say)
    uint32_t optionalSize = 0;      // when not 0, SizeOfOptionalHeader (the section table follows it)
};

Bytes VersionBlock(const Shape& s) {
    Bytes fixed(52);
    Put32(fixed, 0, s.signature);
    Put32(fixed, 4, 0x00010000);
    Put32(fixed, 8, s.fileVersionHigh);
    Put32(fixed, 12, s.fileVersionLow);
    Put32(fixed, 16, s.productVersionHigh);
    std::vector<Bytes> children;
    if (!s.stringTables.empty()) {
        std::vector<Bytes> tables;
        for (std::vector<Bytes> strings : s.stringTables) {
            if (s.firstStringLength != 0 && !strings.empty())
                Put16(strings.front(), 0, s.firstStringLength);
            tables.push_back(Block(u"040C04B0", 0, 1, {}, strings));
        }
        children.push_back(Block(s.stringFileInfoKey, 0, 1, {}, tables));
        if (s.stringFileInfoTwice)
            children.push_back(children.back());
    }
    Bytes translation(4);
    Put32(translation, 0, 0x04B0040C);
    children.push_back(Block(u"VarFileInfo", 0, 1, {}, {Block(u"Translation", 4, 0, translation)}));
    std::u16string key = u"VS_VERSION_INFO";
    key[0] = s.keyFirst;
    return Block(key, s.valueLength, 0, fixed, children);
}

// A PE image whose one section, .rsrc, holds a version resource (type, name 1, language 0x40C) that ends
// the file: every byte of it is needed. With codeSectionFirst, a .text section comes first in the table,
// its raw data the file's first 0x200 bytes, its addresses those just below .rsrc's.
Bytes MakeImage(const Shape& s = {}) {
    constexpr size_t kPe = 0x40;
    const size_t optional = kPe + 24;
    const size_t optionalSize = s.optionalSize != 0 ? s.optionalSize : s.pe32Plus ? 240 : 224;
    const size_t codeSection = optional + optionalSize;
    const size_t sectionTable = codeSection + (s.codeSectionFirst ? 40 : 0);
    constexpr size_t kRaw = 0x200;
    constexpr uint32_t kVa = 0x3000;
    // The resource tree at kRaw: root, name and language directories, the data entry, the resource (or
    // the resource, then the data entry).
    const size_t rootEntries = (s.iconBeforeVersion ? 3 : 1) + (s.versionTypeTwice ? 1 : 0);
    const size_t nameDir = 16 + 8 * rootEntries + s.nameDirShift;
    const size_t langDir = nameDir + 16 + 8 * s.names.size();
    const Bytes block = VersionBlock(s);
    const size_t dataEntry = langDir + 16 + 8 * s.languages + (s.dataEntryLast ? block.size() : 0);
    const size_t version = s.dataEntryLast ? langDir + 16 + 8 * s.languages : dataEntry + 16;
    const size_t sectionSize = std::max(version + block.size(), dataEntry + 16);
    Bytes b(kRaw + sectionSize);

    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 0x3C, kPe);
    Put32(b, kPe, 0x00004550);
    Put16(b, kPe + 4, s.pe32Plus ? 0x8664 : 0x14C);
    Put16(b, kPe + 6, s.codeSectionFirst && !s.rsrcUncounted ? 2 : 1);
    Put16(b, kPe + 20, static_cast<uint32_t>(optionalSize));
    Put16(b, optional, s.pe32Plus ? 0x20B : 0x10B);
    const size_t directories = optional + (s.pe32Plus ? 112 : 96);
    Put32(b, directories - 4, s.directoryCount);
    Put32(b, directories + 16, kVa + s.resourceRvaShift);
    Put32(b, directories + 20, static_cast<uint32_t>(sectionSize));

    if (s.codeSectionFirst) {
        std::copy_n(".text", 5, b.begin() + static_cast<ptrdiff_t>(codeSection));
        Put32(b, codeSection + 8, kRaw);
        Put32(b, codeSection + 12, kVa - kRaw);
        Put32(b, codeSection + 16, kRaw);
    }
    std::copy_n(".rsrc", 5, b.begin() + static_cast<ptrdiff_t>(sectionTable));
    Put32(b, sectionTable + 8, s.noVirtualSize ? 0 : static_cast<uint32_t>(sectionSize) - s.virtualSizeCut);
    Put32(b, sectionTable + 12, kVa);
    Put32(b, sectionTable + 16, static_cast<uint32_t>(sectionSize));
    Put32(b, sectionTable + 20, kRaw);

    const size_t r = kRaw;
    size_t entry = r + 16;
    const auto addEntry = [&](uint32_t name, uint32_t target) {
        Put32(b, entry, name);
        Put32(b, entry + 4, target);
        entry += 8;
    };
    if (s.iconBeforeVersion) {
        Put16(b, r + 12, 1);                                 // one named entry
        addEntry(0x80000000u | 0x100, 0x80000000u | 0x7000); // the named type (never followed)
        addEntry(3, 0x80000000u | 0x7000);                   // RT_ICON
    }
    Put16(b, r + 14, static_cast<uint32_t>(rootEntries - (s.iconBeforeVersion ? 1 : 0)));
    addEntry(s.resourceType, 0x80000000u | static_cast<uint32_t>(nameDir));
    if (s.versionTypeTwice)
        addEntry(s.resourceType, 0x80000000u | static_cast<uint32_t>(nameDir));

    entry = r + nameDir + 16;
    for (const uint32_t name : s.names)
        addEntry(name, 0x80000000u | static_cast<uint32_t>(langDir));
    Put16(b, r + nameDir + 14, static_cast<uint32_t>(s.names.size()));
    entry = r + langDir + 16;
    for (uint32_t i = 0; i < s.languages; ++i)
        addEntry(0x40C + i, static_cast<uint32_t>(dataEntry));
    Put16(b, r + langDir + 14, s.languages);
    Put32(b, r + dataEntry, kVa + static_cast<uint32_t>(version) + s.dataRvaShift);
    Put32(b, r + dataEntry + 4, static_cast<uint32_t>(block.size()) - s.dataSizeCut);
    std::copy(block.begin(), block.end(), b.begin() + static_cast<ptrdiff_t>(r + version));
    return b;
}

TEST(ReadVersionResource, TheFileVersionAndNameOfTheOneVersionResource) {
    const VersionNumber v1234{{2, 1, 3, 4}};
    const Bytes other = Text(u"OriginalFilename", u"Autre.exe");
    const Bytes company = Text(u"CompanyName", u"Veltrane Logiciels");
    const struct {
        const char* name;
        Shape shape;
        Fault fault;
        std::string originalFilename = "Telemaintenance.exe";
        VersionNumber version = {{2, 1, 3, 4}};
    } cases[] = {
        {"PE32", {}, Fault::None},
        {"PE32+", {.pe32Plus = true}, Fault::None},
        {"other types first", {.iconBeforeVersion = true}, Fault::None},
        {"the file version, not the product's",
         {.fileVersionHigh = 0x00000007, .fileVersionLow = 0xFFFF0001},
         Fault::None,
         "Telemaintenance.exe",
         {{0, 7, 65535, 1}}},
        {"another program", {.stringTables = {{company, other}}}, Fault::None, "Autre.exe"},
        {"keys in any case",
         {.stringTables = {{Text(u"ORIGINALFILENAME", u"a.exe")}}, .stringFileInfoKey = u"stringfileinfo"},
         Fault::None,
         "a.exe"},
        {"a name beyond Latin-1",
         {.stringTables = {{Text(u"OriginalFilename", u"T\u00E9l\u00E9\u20AC.exe")}}},
         Fault::None,
         "T\xC3\xA9l\xC3\xA9\xE2\x82\xAC.exe"},
        {"no original file name", {.stringTables = {{company}}}, Fault::None, ""},
        {"no string table", {.stringTables = {{}}}, Fault::None, ""},
        {"no StringFileInfo", {.stringTables = {}}, Fault::None, ""},
        // What Windows would read depends on the computer, or is not what the reader looks for.
        {"two version resources", {.names = {1, 2}}, Fault::Ambiguous, ""},
        {"a version resource named 2", {.names = {2}}, Fault::Ambiguous, ""},
        {"a version resource named by a text", {.names = {0x80000000u | 0x300}}, Fault::Ambiguous, ""},
        {"a named one before 1", {.names = {0x80000000u | 0x300, 1}}, Fault::Ambiguous, ""},
        {"two languages", {.languages = 2}, Fault::Ambiguous, ""},
        {"the version type twice", {.versionTypeTwice = true}, Fault::Ambiguous, ""},
        {"two string tables", {.stringTables = {{company}, {company}}}, Fault::Ambiguous, ""},
        {"two StringFileInfo", {.stringFileInfoTwice = true}, Fault::Ambiguous, ""},
        {"two original file names",
         {.stringTables = {{Text(u"OriginalFilename", u"Telemaintenance.exe"), other}}},
         Fault::Ambiguous,
         ""},
        // None there, or not what it says.
        {"no version resource", {.resourceType = 3}, Fault::Missing, ""},
        {"only icons and a named type", {.resourceType = 14, .iconBeforeVersion = true}, Fault::Missing, ""},
        {"no name under the version type", {.names = {}}, Fault::Missing, ""},
        {"no language", {.languages = 0}, Fault::Missing, ""},
        {"no resource directory in the headers", {.directoryCount = 2}, Fault::Missing, ""},
        {"resources outside every section", {.resourceRvaShift = 0x10000}, Fault::Malformed, ""},
        {"resource data outside every section", {.dataRvaShift = 0x10000}, Fault::Malformed, ""},
        {"resource data past the section's loaded part", {.virtualSizeCut = 1}, Fault::Malformed, ""},
        {"resource data said to be short", {.dataSizeCut = 1}, Fault::Malformed, ""},
        // The section table: each header up to NumberOfSections, the one holding the address taken.
        {"resources in the second section", {.codeSectionFirst = true}, Fault::None},
        {"a data entry ending the section", {.dataEntryLast = true}, Fault::None},
        {"a data entry past the section's loaded part",
         {.virtualSizeCut = 1, .dataEntryLast = true},
         Fault::Malformed,
         ""},
        {"no virtual size: the raw data loaded", {.noVirtualSize = true}, Fault::None},
        {"resources in a header past the count",
         {.codeSectionFirst = true, .rsrcUncounted = true},
         Fault::Malformed,
         ""},
        {"no fixed part", {.valueLength = 0}, Fault::Malformed, ""},
        {"another key", {.keyFirst = u'W'}, Fault::Malformed, ""},
        {"another signature", {.signature = 0xFEEF04BC}, Fault::Malformed, ""},
        {"a string longer than its table", {.firstStringLength = 0x400}, Fault::Malformed, ""},
        {"a string shorter than its header", {.firstStringLength = 5}, Fault::Malformed, ""},
        {"a string one byte past its table",
         {.stringTables = {{Text(u"OriginalFilename", u"a.exe")}}, .firstStringLength = 53},
         Fault::Malformed,
         ""},
        {"a directory at an odd offset", {.nameDirShift = 1}, Fault::None},
        // The optional header holds the resource entry (the third) only when it reaches that far.
        {"an optional header ending with the resource entry", {.optionalSize = 96 + 24}, Fault::None},
        {"an optional header ending with the resource entry, PE32+",
         {.pe32Plus = true, .optionalSize = 112 + 24},
         Fault::None},
        {"an optional header ending one byte short of it", {.optionalSize = 96 + 23}, Fault::Missing, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes image = MakeImage(c.shape);
        const VersionResource read = ReadVersionResource(image);
        EXPECT_EQ(read.fault, c.fault);
        EXPECT_EQ(read.originalFilename, c.originalFilename);
        // A fault leaves the version empty: nothing half read is taken for the file's version.
        EXPECT_EQ(read.fileVersion, c.fault == Fault::None ? c.version : VersionNumber{});
    }
    EXPECT_EQ(ReadVersionResource(MakeImage()).fileVersion, v1234);
}

TEST(ReadVersionResource, NothingFromAFileCutShortOrNotAnImage) {
    for (const bool plus : {false, true}) {
        const Bytes whole = MakeImage({.pe32Plus = plus});
        ASSERT_EQ(ReadVersionResource(whole).fault, Fault::None);
        // The resource ends the file: every shorter file lacks some of it.
        for (size_t size = 0; size < whole.size(); ++size)
            EXPECT_NE(ReadVersionResource(std::span(whole).first(size)).fault, Fault::None) << size;
    }
    const Bytes whole = MakeImage();
    const struct {
        const char* name;
        size_t at;
        uint8_t value;
        Fault fault;
    } broken[] = {
        {"no MZ", 0, 'Z', Fault::NoImage},
        {"header beyond the file", 0x3F, 0x7F, Fault::NoImage},
        {"no PE signature", 0x41, 'X', Fault::NoImage},
        {"an unknown optional header", 0x40 + 24, 0x0C, Fault::NoImage},
        {"a section table beyond the file", 0x40 + 21, 0xFF, Fault::NoImage},
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b.name);
        Bytes changed = whole;
        changed[b.at] = b.value;
        EXPECT_EQ(ReadVersionResource(changed).fault, b.fault);
    }
}

} // namespace
