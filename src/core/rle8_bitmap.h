// The background picture's format: a Windows bitmap file (.bmp) of 8 bits per pixel, run-length
// encoded (BI_RLE8) through a palette of at most 256 colours. The artwork is mostly flat colours and
// gradients, so it is small this way and expands in a millisecond into an 8-bit bitmap with the same
// palette, where an image library would take longer to load than the window takes to show.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// Larger pictures are refused rather than allocated.
inline constexpr int kRle8MaxSide = 4096;

// What the headers of such a file say: the picture's size and where its palette and pixel data lie.
// The palette is `colours` entries of 4 bytes (blue, green, red, unused) at `paletteOffset`: the
// colour table of an 8-bit DIB as it stands.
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

// Expands the pixels, as palette indices, into `rows`: height rows of `stride` bytes (at least the
// width; the rest of each row is left alone) from the top down, the memory of an 8-bit top-down DIB.
// Pixels that the encoding skips (end of line, delta) are left as they were. False, with `rows` partly
// written, when the data is malformed: a run past the end of its row or above the top row, an index
// beyond the palette, the data ending before the end-of-bitmap mark; or when `rows` is too small.
bool ExpandRle8(std::span<const uint8_t> file, const Rle8Layout& layout, std::span<uint8_t> rows,
                size_t stride);
