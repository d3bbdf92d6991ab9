// fuzz options: -max_len=65536
// Expands arbitrary bytes as a background picture file and checks what the decoder promises: it reads
// and writes only within the file and the picture it announced, whatever the bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/rle8_bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    const auto layout = ReadRle8Layout(file);
    if (!layout)
        return 0;
    if (layout->width <= 0 || layout->height <= 0 || layout->width > kRle8MaxSide ||
        layout->height > kRle8MaxSide || layout->colours > 256 || layout->bitsOffset > size)
        std::abort();
    // Rows with a margin that must stay untouched, as the padding of a DIB row must.
    const size_t stride = static_cast<size_t>(layout->width) + 3;
    std::vector<uint8_t> rows(stride * static_cast<size_t>(layout->height), 0xEE);
    // Rows too short for the picture, or too narrow, are refused before a byte is written.
    if (ExpandRle8(file, *layout, std::span(rows).first(rows.size() - 1), stride) ||
        ExpandRle8(file, *layout, rows, static_cast<size_t>(layout->width) - 1) ||
        std::any_of(rows.begin(), rows.end(), [](uint8_t b) { return b != 0xEE; }))
        std::abort();
    (void)ExpandRle8(file, *layout, rows, stride);
    for (size_t i = static_cast<size_t>(layout->width); i < rows.size(); i += stride) {
        if (rows[i] != 0xEE || rows[i + 1] != 0xEE || rows[i + 2] != 0xEE)
            std::abort();
    }
    for (uint8_t index : rows) {
        if (index != 0xEE && index >= layout->colours)
            std::abort();
    }
    return 0;
}
