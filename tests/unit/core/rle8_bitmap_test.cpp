#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include "core/rle8_bitmap.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A .bmp file: headers, a palette of 0x00RRGGBB colours, the encoded pixels.
Bytes MakeFile(int32_t width, int32_t height, const std::vector<uint32_t>& palette, const Bytes& bits,
               uint16_t bitCount = 8, uint32_t compression = 1) {
    Bytes b(54 + palette.size() * 4);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 10, static_cast<uint32_t>(b.size()));
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(width));
    Put32(b, 22, static_cast<uint32_t>(height));
    b[26] = 1;
    b[28] = static_cast<uint8_t>(bitCount);
    Put32(b, 30, compression);
    Put32(b, 46, static_cast<uint32_t>(palette.size()));
    for (size_t i = 0; i < palette.size(); ++i)
        Put32(b, 54 + i * 4, palette[i]);
    b.insert(b.end(), bits.begin(), bits.end());
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    return b;
}

// `file` with the bytes at `at` replaced.
Bytes Patched(Bytes file, size_t at, std::initializer_list<uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<ptrdiff_t>(at));
    return file;
}

// The picture's indices, row by row from the top; rows one byte wider than the picture, whose extra
// byte must stay as it was. Untouched pixels keep `background`.
constexpr uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF;
constexpr uint8_t S = 0xEE;    // a pixel the expansion did not write
constexpr uint8_t kPad = 0xAD; // the padding at the end of a row

// The file is read from a heap block of exactly its size, so that a byte read past its end (past the
// pixel data, which ends it) stops the sanitized test rather than reading what happens to lie there.
std::optional<Bytes> Decode(const Bytes& whole, uint8_t background = S) {
    const auto exact = std::make_unique<uint8_t[]>(whole.size());
    std::copy(whole.begin(), whole.end(), exact.get());
    const std::span<const uint8_t> file(exact.get(), whole.size());
    const auto layout = ReadRle8Layout(file);
    if (!layout)
        return std::nullopt;
    const auto width = static_cast<size_t>(layout->width);
    const size_t stride = width + 1;
    Bytes rows(stride * static_cast<size_t>(layout->height), background);
    for (size_t i = width; i < rows.size(); i += stride)
        rows[i] = kPad;
    if (!ExpandRle8(file, *layout, rows, stride))
        return std::nullopt;
    Bytes pixels;
    for (size_t i = 0; i < rows.size(); i += stride) {
        EXPECT_EQ(rows[i + width], kPad) << "row padding written";
        pixels.insert(pixels.end(), rows.begin() + static_cast<ptrdiff_t>(i),
                      rows.begin() + static_cast<ptrdiff_t>(i + width));
    }
    return pixels;
}

TEST(Rle8Bitmap, ExpandsEveryCodeIntoTopDownRows) {
    // 4x3, stored bottom-up: the first encoded row is the picture's last.
    const Bytes bits = {
        4, 0,             // bottom row: a run of four 0
        0, 0,             // end of line
        0, 3, 1, 2, 3, 0, // middle row: absolute 1, 2, 3 (padded to even)
        1, 0,             //   and one 0
        0, 0,             // end of line
        2, 3,             // top row: two 3,
        0, 0,             //   the line ended early (the rest skipped)
        0, 1,             // end of bitmap
    };
    const auto pixels = Decode(MakeFile(4, 3, {R, G, B, W}, bits));
    ASSERT_TRUE(pixels);
    EXPECT_EQ(*pixels, (Bytes{3, 3, S, S, 1, 2, 3, 0, 0, 0, 0, 0}));
}

TEST(Rle8Bitmap, DeltaSkipsRightAndUp) {
    const Bytes bits = {1, 0, 0, 2, 2, 1, 1, 1, 0, 1}; // 0, then 2 right and 1 up, then 1
    const auto pixels = Decode(MakeFile(4, 2, {R, G}, bits));
    ASSERT_TRUE(pixels);
    EXPECT_EQ(*pixels, (Bytes{S, S, S, 1, 0, S, S, S}));
    // A delta may reach the right edge, or go just past the top row; one step further is refused.
    for (const Bytes& toTheEdge : {Bytes{0, 2, 4, 0, 0, 1}, Bytes{0, 2, 0, 2, 0, 1}}) {
        const auto untouched = Decode(MakeFile(4, 2, {R, G}, toTheEdge));
        ASSERT_TRUE(untouched);
        EXPECT_EQ(*untouched, Bytes(8, S));
    }
}

TEST(Rle8Bitmap, TakesPicturesAtTheBoundsOfItsSides) {
    const struct {
        const char* what;
        Bytes file;
        Bytes pixels;
    } cases[] = {
        {"one pixel wide", MakeFile(1, 2, {R, G}, {1, 1, 0, 0, 1, 0, 0, 1}), {0, 1}},
        {"one row", MakeFile(3, 1, {R, G}, {3, 1, 0, 1}), {1, 1, 1}},
        {"the widest", MakeFile(kRle8MaxSide, 1, {R, G}, {0, 1}), Bytes(kRle8MaxSide, S)},
        {"the tallest", MakeFile(1, kRle8MaxSide, {R, G}, {0, 1}), Bytes(kRle8MaxSide, S)},
    };
    for (const auto& c : cases) {
        const auto pixels = Decode(c.file);
        ASSERT_TRUE(pixels) << c.what;
        EXPECT_EQ(*pixels, c.pixels) << c.what;
    }
}

TEST(Rle8Bitmap, TheLayoutFindsThePalette) {
    const Bytes file = MakeFile(3, 2, {R, G, B}, {3, 2, 0, 0, 3, 1, 0, 1});
    const auto layout = ReadRle8Layout(file);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->width, 3);
    EXPECT_EQ(layout->height, 2);
    EXPECT_EQ(layout->colours, 3u);
    EXPECT_EQ(layout->paletteOffset, 54u);
    EXPECT_EQ(layout->bitsOffset, 54u + 3 * 4);
    // No colour count means a full palette of 256, which this file lacks.
    Bytes noCount = file;
    Put32(noCount, 46, 0);
    EXPECT_FALSE(ReadRle8Layout(noCount));
}

TEST(Rle8Bitmap, RefusesOtherFormatsAndMalformedData) {
    const Bytes ok = {2, 0, 0, 0, 2, 1, 0, 1};
    const Bytes good = MakeFile(2, 2, {R, G}, ok);
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"24 bits per pixel", MakeFile(2, 2, {R, G}, ok, 24, 0)},
        {"uncompressed", MakeFile(2, 2, {R, G}, ok, 8, 0)},
        {"top-down", MakeFile(2, -2, {R, G}, ok)},
        {"empty", MakeFile(0, 2, {R, G}, ok)},
        {"no rows", MakeFile(2, 0, {R, G}, {0, 1})},
        {"oversized", MakeFile(kRle8MaxSide + 1, 2, {R, G}, ok)},
        {"too tall", MakeFile(2, kRle8MaxSide + 1, {R, G}, ok)},
        {"an info header under 40 bytes", Patched(good, 14, {39})},
        {"two planes", Patched(good, 26, {2})},
        {"no plane", Patched(good, 26, {0})},
        {"run past the row's end", MakeFile(2, 2, {R, G}, {3, 0, 0, 1})},
        {"absolute run past the row's end", MakeFile(2, 2, {R, G}, {0, 3, 0, 0, 0, 0, 0, 1})},
        {"index beyond the palette", MakeFile(2, 2, {R, G}, {2, 2, 0, 1})},
        {"rows above the top", MakeFile(2, 1, {R, G}, {2, 0, 0, 0, 2, 0, 0, 1})},
        {"end of line above the top", MakeFile(2, 1, {R, G}, {2, 0, 0, 0, 0, 0, 0, 1})},
        {"delta past the right edge", MakeFile(2, 2, {R, G}, {0, 2, 3, 0, 0, 1})},
        {"delta above the top", MakeFile(2, 2, {R, G}, {0, 2, 0, 3, 0, 1})},
        {"delta cut short", MakeFile(2, 2, {R, G}, {0, 2, 1})},
        {"a delta that ends the data", MakeFile(2, 2, {R, G}, {2, 0, 0, 2, 1, 0})},
        {"absolute run cut short", MakeFile(4, 1, {R, G}, {0, 4, 0, 1})},
        {"no end-of-bitmap mark", MakeFile(2, 2, {R, G}, {2, 0, 0, 0, 2, 1})},
        {"no pixel data", MakeFile(2, 2, {R, G}, {})},
        {"not a bitmap", Bytes(60, 'x')},
        {"headers cut short", Bytes(good.begin(), good.begin() + 30)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(Decode(c.file)) << c.what;

    // The palette or the pixel offset beyond the file.
    Bytes shortPalette = good;
    Put32(shortPalette, 46, 200);
    EXPECT_FALSE(ReadRle8Layout(shortPalette));
    Bytes farBits = good;
    Put32(farBits, 10, static_cast<uint32_t>(farBits.size() + 1));
    EXPECT_FALSE(ReadRle8Layout(farBits));
    // An info header so long that 14 bytes more wrap around 32 bits, to the start of the file or into
    // its headers, where the palette would then be read.
    for (const uint32_t infoSize : {0xFFFFFFF2u, 0xFFFFFFF8u, 0xFFFFFFFFu}) {
        Bytes longInfo = good;
        Put32(longInfo, 14, infoSize);
        Put32(longInfo, 10, 28); // pixel data in the middle of the headers: past a wrapped palette
        EXPECT_FALSE(ReadRle8Layout(longInfo)) << infoSize;
    }

    // Rows too small for the picture, or narrower than it.
    ASSERT_TRUE(Decode(good));
    Bytes rows(2 * 4);
    EXPECT_FALSE(ExpandRle8(good, *ReadRle8Layout(good), std::span(rows).first(7), 4));
    EXPECT_FALSE(ExpandRle8(good, *ReadRle8Layout(good), rows, 1));
}

TEST(Rle8Bitmap, TheArtworkIsThePicturesSizeAndKeepsItsColours) {
    std::ifstream in(TELEMAINT_SOURCE_DIR "/resources/background.bmp", std::ios::binary);
    ASSERT_TRUE(in) << "resources/background.bmp";
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto layout = ReadRle8Layout(file);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->width, 600);
    EXPECT_EQ(layout->height, 450);
    // Every pixel drawn (none skipped, whatever a skipped one would show)...
    const auto once = Decode(file, 0);
    const auto again = Decode(file, 255);
    ASSERT_TRUE(once && again);
    EXPECT_EQ(*once, *again);
    // ...and the strip behind the "V 2.0" label in its exact sky blue (blue, green, red in the palette).
    const size_t entry = layout->paletteOffset + 4 * once->at(95 * 600 + 10);
    EXPECT_EQ(file.at(entry + 2), 166);
    EXPECT_EQ(file.at(entry + 1), 202);
    EXPECT_EQ(file.at(entry), 240);
}

} // namespace
