#include "core/pe_version.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "core/little_endian.h"
#include "core/utf.h"

namespace {

using Fault = VersionResourceFault;

constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint32_t kResourceDirectory = 2; // index among the optional header's data directories
constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kVersionName = 1; // VS_VERSION_INFO
constexpr uint32_t kSubdirectoryFlag = 0x80000000U;
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BDU;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kDirectoryHeaderSize = 16;
constexpr size_t kDirectoryEntrySize = 8;
constexpr size_t kDataEntrySize = 16;
constexpr size_t kFixedInfoSize = 52;
constexpr size_t kBlockHeaderSize = 6; // length, value length, type
constexpr uint32_t kTextType = 1;
constexpr std::u16string_view kVersionKey = u"VS_VERSION_INFO";
constexpr std::u16string_view kStringFileInfoKey = u"StringFileInfo";
constexpr std::u16string_view kOriginalFilenameKey = u"OriginalFilename";

// Bounds-checked little-endian reads: a read past the end gives nothing.
class Bytes {
public:
    explicit Bytes(std::span<const uint8_t> data) : data_(data) {}

    std::optional<uint32_t> U32(uint64_t at) const { return Read(at, 4); }
    std::optional<uint32_t> U16(uint64_t at) const { return Read(at, 2); }
    size_t Size() const { return data_.size(); }
    bool Holds(uint64_t at, uint64_t size) const { return at <= data_.size() && data_.size() - at >= size; }
    // The `size` bytes at `at`; call only when Holds(at, size).
    Bytes Part(uint64_t at, uint64_t size) const {
        return Bytes(data_.subspan(static_cast<size_t>(at), static_cast<size_t>(size)));
    }

private:
    std::optional<uint32_t> Read(uint64_t at, size_t width) const {
        if (!Holds(at, width))
            return std::nullopt;
        return LittleEndian(data_, static_cast<size_t>(at), width);
    }

    std::span<const uint8_t> data_;
};

// Where the headers say the sections and the resource directory are.
struct Layout {
    uint64_t sectionTable = 0;
    uint32_t sections = 0;
    uint32_t resourceRva = 0;
};

// Nothing when the file is no PE image; a resource address of 0 when it has no resources.
std::optional<Layout> ReadLayout(const Bytes& file) {
    if (file.U16(0) != 0x5A4D) // "MZ"
        return std::nullopt;
    const std::optional<uint32_t> pe = file.U32(0x3C);
    if (!pe || file.U32(*pe) != 0x00004550) // "PE\0\0"
        return std::nullopt;
    const uint64_t coff = uint64_t{*pe} + 4;
    const uint64_t optional = coff + 20;
    const std::optional<uint32_t> sections = file.U16(coff + 2);
    const std::optional<uint32_t> optionalSize = file.U16(coff + 16);
    const std::optional<uint32_t> magic = file.U16(optional);
    if (!sections || !optionalSize || !magic || (*magic != kPe32Magic && *magic != kPe32PlusMagic))
        return std::nullopt;
    const uint64_t sectionTable = optional + *optionalSize;
    if (!file.Holds(sectionTable, uint64_t{*sections} * kSectionHeaderSize))
        return std::nullopt;
    const uint64_t directories = optional + (magic == kPe32Magic ? 96 : 112);
    const std::optional<uint32_t> directoryCount = file.U32(directories - 4);
    if (!directoryCount)
        return std::nullopt;
    if (*directoryCount <= kResourceDirectory ||
        directories + uint64_t{8} * (kResourceDirectory + 1) > optional + *optionalSize)
        return Layout{sectionTable, *sections, 0};
    const std::optional<uint32_t> resourceRva = file.U32(directories + uint64_t{8} * kResourceDirectory);
    if (!resourceRva)
        return std::nullopt;
    return Layout{sectionTable, *sections, *resourceRva};
}

// The file offset of `size` bytes at the address `rva` of the loaded image, when they all lie within
// the raw data of the section holding them, and within what of it is loaded (its virtual size).
std::optional<uint64_t> FileRange(const Bytes& file, const Layout& layout, uint64_t rva, uint64_t size) {
    for (uint32_t i = 0; i < layout.sections; ++i) {
        const uint64_t header = layout.sectionTable + uint64_t{i} * kSectionHeaderSize;
        const uint32_t virtualSize = file.U32(header + 8).value_or(0);
        const uint32_t address = file.U32(header + 12).value_or(0);
        const uint32_t rawSize = file.U32(header + 16).value_or(0);
        const uint32_t rawOffset = file.U32(header + 20).value_or(0);
        const uint64_t loaded = virtualSize == 0 ? rawSize : std::min(rawSize, virtualSize);
        if (rva < address || rva - address >= loaded)
            continue;
        const uint64_t at = uint64_t{rawOffset} + (rva - address);
        if (loaded - (rva - address) < size || !file.Holds(at, size))
            return std::nullopt;
        return at;
    }
    return std::nullopt;
}

struct Entry {
    uint32_t name;   // an id, or 0x80000000 and where the name lies
    uint32_t target; // a directory (kSubdirectoryFlag) or a data entry, relative to the resource section
};

// The entries of the resource directory at `relative` (from the resource directory's start).
std::optional<std::vector<Entry>> ReadDirectory(const Bytes& file, const Layout& layout, uint32_t relative) {
    const uint64_t rva = uint64_t{layout.resourceRva} + relative;
    const std::optional<uint64_t> header = FileRange(file, layout, rva, kDirectoryHeaderSize);
    if (!header)
        return std::nullopt;
    const uint32_t count = *file.U16(*header + 12) + *file.U16(*header + 14);
    const std::optional<uint64_t> at =
        FileRange(file, layout, rva, kDirectoryHeaderSize + uint64_t{count} * kDirectoryEntrySize);
    if (!at)
        return std::nullopt;
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t entry = *at + kDirectoryHeaderSize + uint64_t{i} * kDirectoryEntrySize;
        entries.push_back({*file.U32(entry), *file.U32(entry + 4)});
    }
    return entries;
}

// The one entry of `entries` named `id` (any entry when `id` is none), as a directory or as data.
struct Found {
    Fault fault = Fault::None;
    uint32_t target = 0;
};
Found OneEntry(const std::optional<std::vector<Entry>>& entries, std::optional<uint32_t> id, bool directory) {
    if (!entries)
        return {Fault::Malformed};
    const Entry* found = nullptr;
    for (const Entry& e : *entries) {
        if (id && e.name != *id)
            continue;
        if (found)
            return {Fault::Ambiguous};
        found = &e;
    }
    if (!found)
        return {Fault::Missing};
    if (((found->target & kSubdirectoryFlag) != 0) != directory)
        return {Fault::Malformed};
    return {Fault::None, found->target & ~kSubdirectoryFlag};
}

struct Located {
    Fault fault = Fault::None;
    uint64_t at = 0;
    uint32_t size = 0;
};

// The version resource: type RT_VERSION, then its names, then its languages, then the data entry. The
// type must be there once; under it, one name, 1, and under that one language.
Located FindVersionResource(const Bytes& file, const Layout& layout) {
    if (layout.resourceRva == 0)
        return {Fault::Missing};
    const Found type = OneEntry(ReadDirectory(file, layout, 0), kRtVersion, true);
    if (type.fault != Fault::None)
        return {type.fault};
    const std::optional<std::vector<Entry>> names = ReadDirectory(file, layout, type.target);
    if (names && names->size() == 1 && names->front().name != kVersionName)
        return {Fault::Ambiguous}; // a version resource that Windows' reader does not look for
    const Found name = OneEntry(names, std::nullopt, true);
    if (name.fault != Fault::None)
        return {name.fault};
    const Found language = OneEntry(ReadDirectory(file, layout, name.target), std::nullopt, false);
    if (language.fault != Fault::None)
        return {language.fault};
    const std::optional<uint64_t> entry =
        FileRange(file, layout, uint64_t{layout.resourceRva} + language.target, kDataEntrySize);
    if (!entry)
        return {Fault::Malformed};
    const uint32_t dataRva = *file.U32(*entry);
    const uint32_t size = *file.U32(*entry + 4);
    const std::optional<uint64_t> data = FileRange(file, layout, dataRva, size);
    if (!data)
        return {Fault::Malformed};
    return {Fault::None, *data, size};
}

constexpr uint64_t Align4(uint64_t at) {
    return (at + 3) & ~uint64_t{3};
}

// One block of a version resource (VS_VERSIONINFO, StringFileInfo, a string table, a string): its
// length, the length of its value (in characters for text, else in bytes) and its type (16 bits each),
// its key in UTF-16 with its terminating null, padding to 32 bits, its value, padding, its children.
struct Block {
    Bytes bytes{{}};
    uint32_t valueLength = 0;
    uint32_t type = 0;
    std::u16string key;
    uint64_t valueAt = 0;
};

// The block at the start of `bytes`, which ends where the block holding it ends.
std::optional<Block> ReadBlock(const Bytes& bytes) {
    const std::optional<uint32_t> length = bytes.U16(0);
    if (!length || *length < kBlockHeaderSize || *length > bytes.Size())
        return std::nullopt;
    Block block{bytes.Part(0, *length), *bytes.U16(2), *bytes.U16(4), {}, 0};
    for (uint64_t at = kBlockHeaderSize;; at += 2) {
        const std::optional<uint32_t> c = block.bytes.U16(at);
        if (!c)
            return std::nullopt;
        if (*c == 0) {
            block.valueAt = Align4(at + 2);
            return block;
        }
        block.key += static_cast<char16_t>(*c);
    }
}

bool KeyIs(const Block& block, std::u16string_view key) {
    // Windows' reader finds a key whatever the case of its ASCII letters.
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    return block.key.size() == key.size() &&
           std::equal(key.begin(), key.end(), block.key.begin(),
                      [&](char16_t a, char16_t b) { return lower(a) == lower(b); });
}

// The children of `block`, which begin at `at`; nothing when one is malformed.
std::optional<std::vector<Block>> Children(const Block& block, uint64_t at) {
    std::vector<Block> children;
    for (at = Align4(at); at < block.bytes.Size(); at = Align4(at + children.back().bytes.Size())) {
        std::optional<Block> child = ReadBlock(block.bytes.Part(at, block.bytes.Size() - at));
        if (!child)
            return std::nullopt;
        children.push_back(std::move(*child));
    }
    return children;
}

// The one child of `children` with `key`: none (nullptr with no fault), or a fault when there are more.
Fault OneChild(const std::vector<Block>& children, std::u16string_view key, const Block*& found) {
    found = nullptr;
    for (const Block& child : children) {
        if (!KeyIs(child, key))
            continue;
        if (found)
            return Fault::Ambiguous;
        found = &child;
    }
    return Fault::None;
}

// The text value of a string block, up to its terminating null or the block's end.
std::string TextValue(const Block& string) {
    std::wstring text;
    for (uint64_t at = string.valueAt;; at += 2) {
        const std::optional<uint32_t> c = string.bytes.U16(at);
        if (!c || *c == 0)
            break;
        text += static_cast<wchar_t>(*c);
    }
    return Narrow(text);
}

// The original file name of the one string table of the StringFileInfo among `children`.
Fault ReadOriginalFilename(const std::vector<Block>& children, std::string& name) {
    const Block* stringFileInfo = nullptr;
    if (const Fault fault = OneChild(children, kStringFileInfoKey, stringFileInfo); fault != Fault::None)
        return fault;
    if (!stringFileInfo)
        return Fault::None;
    const std::optional<std::vector<Block>> tables = Children(*stringFileInfo, stringFileInfo->valueAt);
    if (!tables)
        return Fault::Malformed;
    if (tables->size() > 1)
        return Fault::Ambiguous; // which one a reader shows depends on its language
    if (tables->empty())
        return Fault::None;
    const Block& table = tables->front();
    const std::optional<std::vector<Block>> strings = Children(table, table.valueAt);
    if (!strings)
        return Fault::Malformed;
    const Block* original = nullptr;
    if (const Fault fault = OneChild(*strings, kOriginalFilenameKey, original); fault != Fault::None)
        return fault;
    if (original) {
        if (original->type != kTextType)
            return Fault::Malformed;
        name = TextValue(*original);
    }
    return Fault::None;
}

VersionResource Faulty(Fault fault) {
    VersionResource resource;
    resource.fault = fault;
    return resource;
}

VersionResource ReadResource(const Bytes& data) {
    const std::optional<Block> root = ReadBlock(data);
    if (!root || root->key != kVersionKey || root->valueLength < kFixedInfoSize ||
        !root->bytes.Holds(root->valueAt, root->valueLength))
        return Faulty(Fault::Malformed);
    const Bytes& b = root->bytes;
    const uint64_t at = root->valueAt;
    if (b.U32(at) != kFixedInfoSignature)
        return Faulty(Fault::Malformed);
    const uint32_t high = *b.U32(at + 8);
    const uint32_t low = *b.U32(at + 12);
    VersionResource resource;
    resource.fileVersion = {{static_cast<uint16_t>(high >> 16), static_cast<uint16_t>(high & 0xFFFF),
                             static_cast<uint16_t>(low >> 16), static_cast<uint16_t>(low & 0xFFFF)}};
    const std::optional<std::vector<Block>> children = Children(*root, at + root->valueLength);
    if (!children)
        return Faulty(Fault::Malformed);
    if (const Fault fault = ReadOriginalFilename(*children, resource.originalFilename); fault != Fault::None)
        return Faulty(fault);
    return resource;
}

} // namespace

VersionResource ReadVersionResource(std::span<const uint8_t> image) {
    const Bytes file(image);
    const std::optional<Layout> layout = ReadLayout(file);
    if (!layout)
        return Faulty(Fault::NoImage);
    const Located resource = FindVersionResource(file, *layout);
    if (resource.fault != Fault::None)
        return Faulty(resource.fault);
    return ReadResource(file.Part(resource.at, resource.size));
}
