// Expands arbitrary bytes as a background picture file and checks what the decoder promises: it reads
// and writes only within the file and the picture it announced, whatever the bytes.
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
    std::vector<uint32_t> pixels(static_cast<size_t>(layout->width) * static_cast<size_t>(layout->height));
    (void)ExpandRle8(file, *layout, pixels);
    for (uint32_t p : pixels) {
        if (p > 0xFFFFFFu)
            std::abort();
    }
    return 0;
}
