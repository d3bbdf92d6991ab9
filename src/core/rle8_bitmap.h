// The background picture's format: a Windows bitmap file (.bmp) of 8 bits per pixel, run-length
// encoded (BI_RLE8) through a palette of at most 256 colours. The artwork is mostly flat colours and
// gradients, so it is small this way and expands in a millisecond, where an image library would take
// longer to load than the window takes to show.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Larger pictures are refused rather than allocated.
inline constexpr int kRle8MaxSide = 4096;

// What the headers of such a file say: its size and where its palette and pixel data lie.
struct Rle8Layout {
    int width = 0;
    int height = 0;
    size_t paletteOffset = 0;
    size_t colours = 0;
    size_t bitsOffset = 0;
};

// Reads the headers of a whole .bmp file. Nothing when it is not an 8-bit RLE bitmap (another format, a
// top-down, empty or oversized picture) or when its headers or palette are cut short.
std::optional<Rle8Layout> ReadRle8Layout(std::span<const uint8_t> file);

// Expands the pixels into `pixels`: width x height values 0x00RRGGBB in top-down rows, the memory
// layout of a 32-bit top-down DIB. Pixels that the encoding skips (end of line, delta) are left as
// they were. False, with `pixels` partly written, when the data is malformed: a run past the end of
// its row or above the top row, a colour index beyond the palette, the data ending before the
// end-of-bitmap mark; or when `pixels` has not the picture's size.
bool ExpandRle8(std::span<const uint8_t> file, const Rle8Layout& layout, std::span<uint32_t> pixels);
