#include "core/pe_version.h"

#include <string_view>
#include <utility>

namespace {

constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint32_t kResourceDirectory = 2; // index among the optional header's data directories
constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kSubdirectoryFlag = 0x80000000U;
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BDU;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kFixedInfoSize = 52;
constexpr std::u16string_view kVersionKey = u"VS_VERSION_INFO";

// Bounds-checked little-endian reads: a read past the end gives nothing.
class Bytes {
public:
    explicit Bytes(std::span<const uint8_t> data) : data_(data) {}

    std::optional<uint32_t> U32(uint64_t at) const { return Read(at, 4); }
    std::optional<uint32_t> U16(uint64_t at) const { return Read(at, 2); }
    size_t Size() const { return data_.size(); }

private:
    std::optional<uint32_t> Read(uint64_t at, size_t width) const {
        if (at > data_.size() || data_.size() - at < width)
            return std::nullopt;
        uint32_t value = 0;
        for (size_t i = width; i-- > 0;)
            value = value << 8 | data_[static_cast<size_t>(at) + i];
        return value;
    }

    std::span<const uint8_t> data_;
};

struct Section {
    uint32_t virtualAddress;
    uint32_t rawSize;
    uint32_t rawOffset;
};

// Where the headers say the sections and the resource directory are.
struct Layout {
    uint64_t sectionTable = 0;
    uint32_t sections = 0;
    uint32_t resourceRva = 0;
};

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
    const uint64_t directories = optional + (magic == kPe32Magic ? 96 : 112);
    const std::optional<uint32_t> directoryCount = file.U32(directories - 4);
    if (!directoryCount || *directoryCount <= kResourceDirectory ||
        directories + uint64_t{8} * (kResourceDirectory + 1) > optional + *optionalSize)
        return std::nullopt;
    const std::optional<uint32_t> resourceRva = file.U32(directories + uint64_t{8} * kResourceDirectory);
    if (!resourceRva || *resourceRva == 0)
        return std::nullopt;
    return Layout{optional + *optionalSize, *sections, *resourceRva};
}

// The file offset of an address of the loaded image: within the raw data of the section holding it.
std::optional<uint64_t> FileOffset(const Bytes& file, const Layout& layout, uint32_t rva) {
    for (uint32_t i = 0; i < layout.sections; ++i) {
        const uint64_t header = layout.sectionTable + uint64_t{i} * kSectionHeaderSize;
        const std::optional<uint32_t> address = file.U32(header + 12);
        const std::optional<uint32_t> rawSize = file.U32(header + 16);
        const std::optional<uint32_t> rawOffset = file.U32(header + 20);
        if (!address || !rawSize || !rawOffset)
            return std::nullopt;
        if (rva >= *address && rva - *address < *rawSize)
            return uint64_t{*rawOffset} + (rva - *address);
    }
    return std::nullopt;
}

// The entry of a resource directory (at `directory`, a file offset) with id `id`, or its first entry
// when `id` is none; its field OffsetToData, relative to the resource section's start.
std::optional<uint32_t> FindEntry(const Bytes& file, uint64_t directory, std::optional<uint32_t> id) {
    const std::optional<uint32_t> named = file.U16(directory + 12);
    const std::optional<uint32_t> numbered = file.U16(directory + 14);
    if (!named || !numbered)
        return std::nullopt;
    const uint32_t count = *named + *numbered;
    // Entries named by a string come first; a type is found among those named by a number.
    for (uint32_t i = id ? *named : 0; i < count; ++i) {
        const uint64_t entry = directory + 16 + uint64_t{i} * 8;
        const std::optional<uint32_t> name = file.U32(entry);
        if (!name)
            return std::nullopt;
        if (!id || *name == *id)
            return file.U32(entry + 4);
    }
    return std::nullopt;
}

// The file offset of a place in the resource section, given relative to the section's start as the
// resource directories give it.
std::optional<uint64_t> ResourceOffset(const Bytes& file, const Layout& layout, uint32_t relative) {
    const uint64_t rva = uint64_t{layout.resourceRva} + relative;
    if (rva > UINT32_MAX)
        return std::nullopt;
    return FileOffset(file, layout, static_cast<uint32_t>(rva));
}

// The file offset and size of the first resource of type RT_VERSION.
std::optional<std::pair<uint64_t, uint32_t>> FindVersionResource(const Bytes& file, const Layout& layout) {
    // Type, then name, then language: the first two lead to directories, the last to the data entry.
    std::optional<uint64_t> directory = ResourceOffset(file, layout, 0);
    std::optional<uint32_t> wanted = kRtVersion;
    for (int level = 0; level < 3 && directory; ++level) {
        const std::optional<uint32_t> next = FindEntry(file, *directory, wanted);
        const bool isDirectory = next && (*next & kSubdirectoryFlag);
        if (!next || isDirectory != (level < 2))
            return std::nullopt;
        directory = ResourceOffset(file, layout, *next & ~kSubdirectoryFlag);
        wanted = std::nullopt;
    }
    if (!directory) // after the last level: the data entry
        return std::nullopt;
    const std::optional<uint32_t> dataRva = file.U32(*directory);
    const std::optional<uint32_t> size = file.U32(*directory + 4);
    if (!dataRva || !size)
        return std::nullopt;
    const std::optional<uint64_t> data = FileOffset(file, layout, *dataRva);
    if (!data || *data > file.Size() || file.Size() - *data < *size)
        return std::nullopt;
    return std::pair{*data, *size};
}

// VS_VERSIONINFO: its length, the length of its value and its type (16 bits each), the key
// "VS_VERSION_INFO" with its terminating null in UTF-16, padding to 32 bits, then the value, a
// VS_FIXEDFILEINFO: its signature, the structure's version, then the file version's high and low halves.
std::optional<VersionNumber> ReadFixedInfo(const Bytes& file, uint64_t at, uint32_t size) {
    constexpr uint64_t kKeyAt = 6;
    constexpr uint64_t kValueAt = 40;
    const std::optional<uint32_t> valueLength = file.U16(at + 2);
    if (size < kValueAt + kFixedInfoSize || !valueLength || *valueLength < kFixedInfoSize)
        return std::nullopt;
    for (size_t i = 0; i <= kVersionKey.size(); ++i) {
        const char16_t expected = i < kVersionKey.size() ? kVersionKey[i] : u'\0';
        if (file.U16(at + kKeyAt + 2 * i) != expected)
            return std::nullopt;
    }
    const std::optional<uint32_t> signature = file.U32(at + kValueAt);
    const std::optional<uint32_t> high = file.U32(at + kValueAt + 8);
    const std::optional<uint32_t> low = file.U32(at + kValueAt + 12);
    if (signature != kFixedInfoSignature || !high || !low)
        return std::nullopt;
    return VersionNumber{{static_cast<uint16_t>(*high >> 16), static_cast<uint16_t>(*high & 0xFFFF),
                          static_cast<uint16_t>(*low >> 16), static_cast<uint16_t>(*low & 0xFFFF)}};
}

} // namespace

std::optional<VersionNumber> ReadFileVersion(std::span<const uint8_t> image) {
    const Bytes file(image);
    const std::optional<Layout> layout = ReadLayout(file);
    if (!layout)
        return std::nullopt;
    const auto resource = FindVersionResource(file, *layout);
    if (!resource)
        return std::nullopt;
    return ReadFixedInfo(file, resource->first, resource->second);
}
