#include "core/rle8_bitmap.h"

#include <algorithm>

#include "core/little_endian.h"

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr uint32_t kBiRle8 = 1;

// Runs through the encoded pixels; false when they break a rule of the format.
class Expander {
public:
    Expander(const Rle8Layout& layout, std::span<uint8_t> rows, size_t stride)
        : width_(layout.width), height_(layout.height), colours_(layout.colours), rows_(rows),
          stride_(stride) {}

    bool Run(std::span<const uint8_t> data) {
        size_t at = 0;
        const auto left = [&] { return data.size() - at; };
        while (left() >= 2) {
            const uint8_t count = data[at];
            const uint8_t value = data[at + 1];
            at += 2;
            if (count > 0) {
                if (!Put(value, count))
                    return false;
                continue;
            }
            switch (value) {
            case 0: // end of line
                x_ = 0;
                if (++rowsDone_ > height_)
                    return false;
                break;
            case 1: // end of bitmap
                return true;
            case 2: // delta: right and up (the rows are stored bottom-up)
                if (left() < 2)
                    return false;
                x_ += data[at];
                rowsDone_ += data[at + 1];
                at += 2;
                if (x_ > width_ || rowsDone_ > height_)
                    return false;
                break;
            default: { // absolute: `value` literal indices, padded to an even length
                const size_t padded = value + (value & 1U);
                if (left() < padded)
                    return false;
                for (size_t i = 0; i < value; ++i) {
                    if (!Put(data[at + i], 1))
                        return false;
                }
                at += padded;
                break;
            }
            }
        }
        return false; // no end-of-bitmap mark
    }

private:
    bool Put(uint8_t index, int count) {
        if (index >= colours_ || rowsDone_ >= height_ || count > width_ - x_)
            return false;
        const auto row = static_cast<size_t>(height_ - 1 - rowsDone_);
        std::fill_n(rows_.data() + row * stride_ + static_cast<size_t>(x_), count, index);
        x_ += count;
        return true;
    }

    const int width_;
    const int height_;
    const size_t colours_;
    const std::span<uint8_t> rows_;
    const size_t stride_;
    int x_ = 0;
    int rowsDone_ = 0; // counted from the bottom
};

} // namespace

std::optional<Rle8Layout> ReadRle8Layout(std::span<const uint8_t> file) {
    if (file.size() < kFileHeaderSize + kInfoHeaderSize || file[0] != 'B' || file[1] != 'M')
        return std::nullopt;
    const std::span<const uint8_t> info = file.subspan(kFileHeaderSize);
    const uint32_t infoSize = LittleEndian(info, 0, 4);
    const auto width = static_cast<int32_t>(LittleEndian(info, 4, 4));
    // A negative height would be top-down rows: not for RLE.
    const auto height = static_cast<int32_t>(LittleEndian(info, 8, 4));
    if (infoSize < kInfoHeaderSize || LittleEndian(info, 12, 2) != 1 || LittleEndian(info, 14, 2) != 8 ||
        LittleEndian(info, 16, 4) != kBiRle8 || width <= 0 || height <= 0 || width > kRle8MaxSide ||
        height > kRle8MaxSide)
        return std::nullopt;

    Rle8Layout layout;
    layout.width = width;
    layout.height = height;
    layout.colours = LittleEndian(info, 32, 4);
    if (layout.colours == 0)
        layout.colours = 256;
    // The header's sizes and offsets are 32-bit values: their sums are taken in 64 bits, which no
    // header can wrap, and compared with the file before they become offsets (size_t has 32 bits on
    // i686, where 14 + 0xFFFFFFF2 would be 0).
    const uint64_t paletteOffset = uint64_t{kFileHeaderSize} + infoSize;
    const uint64_t bitsOffset = LittleEndian(file, 10, 4);
    if (layout.colours > 256 || paletteOffset + layout.colours * 4 > file.size() ||
        bitsOffset < paletteOffset + layout.colours * 4 || bitsOffset > file.size())
        return std::nullopt;
    layout.paletteOffset = static_cast<size_t>(paletteOffset);
    layout.bitsOffset = static_cast<size_t>(bitsOffset);
    return layout;
}

bool ExpandRle8(std::span<const uint8_t> file, const Rle8Layout& layout, std::span<uint8_t> rows,
                size_t stride) {
    const auto width = static_cast<size_t>(layout.width);
    const auto height = static_cast<size_t>(layout.height);
    if (stride < width || rows.size() / stride < height)
        return false;
    return Expander(layout, rows, stride).Run(file.subspan(layout.bitsOffset));
}
