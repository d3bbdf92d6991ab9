#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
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

std::optional<std::vector<uint32_t>> Decode(const Bytes& file, uint32_t background = 0xDEAD) {
    const auto layout = ReadRle8Layout(file);
    if (!layout)
        return std::nullopt;
    std::vector<uint32_t> pixels(static_cast<size_t>(layout->width) * static_cast<size_t>(layout->height),
                                 background);
    if (!ExpandRle8(file, *layout, pixels))
        return std::nullopt;
    return pixels;
}

constexpr uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF, S = 0xDEAD;

TEST(Rle8Bitmap, ExpandsEveryCodeIntoTopDownRows) {
    // 4x3, stored bottom-up: the first encoded row is the picture's last.
    const Bytes bits = {
        4, 0,             // bottom row: a run of four red
        0, 0,             // end of line
        0, 3, 1, 2, 3, 0, // middle row: absolute green, blue, white (padded to even)
        1, 0,             //   and one red
        0, 0,             // end of line
        2, 3,             // top row: two white,
        0, 0,             //   the line ended early (the rest skipped)
        0, 1,             // end of bitmap
    };
    const auto pixels = Decode(MakeFile(4, 3, {R, G, B, W}, bits));
    ASSERT_TRUE(pixels);
    EXPECT_EQ(*pixels, (std::vector<uint32_t>{W, W, S, S, G, B, W, R, R, R, R, R}));
}

TEST(Rle8Bitmap, DeltaSkipsRightAndUp) {
    const Bytes bits = {1, 0, 0, 2, 2, 1, 1, 1, 0, 1}; // red, then 2 right and 1 up, then green
    const auto pixels = Decode(MakeFile(4, 2, {R, G}, bits));
    ASSERT_TRUE(pixels);
    EXPECT_EQ(*pixels, (std::vector<uint32_t>{S, S, S, G, R, S, S, S}));
}

TEST(Rle8Bitmap, PaletteEntriesAreBlueGreenRedUnused) {
    const auto pixels = Decode(MakeFile(1, 1, {0xAB123456}, {1, 0, 0, 1}));
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->at(0), 0x123456u); // the fourth byte is not part of the colour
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
        {"oversized", MakeFile(kRle8MaxSide + 1, 2, {R, G}, ok)},
        {"run past the row's end", MakeFile(2, 2, {R, G}, {3, 0, 0, 1})},
        {"absolute run past the row's end", MakeFile(2, 2, {R, G}, {0, 3, 0, 0, 0, 0, 0, 1})},
        {"index beyond the palette", MakeFile(2, 2, {R, G}, {2, 2, 0, 1})},
        {"rows above the top", MakeFile(2, 1, {R, G}, {2, 0, 0, 0, 2, 0, 0, 1})},
        {"end of line above the top", MakeFile(2, 1, {R, G}, {2, 0, 0, 0, 0, 0, 0, 1})},
        {"delta past the right edge", MakeFile(2, 2, {R, G}, {0, 2, 3, 0, 0, 1})},
        {"delta above the top", MakeFile(2, 2, {R, G}, {0, 2, 0, 3, 0, 1})},
        {"delta cut short", MakeFile(2, 2, {R, G}, {0, 2, 1})},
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

    // A buffer of another size than the picture's.
    ASSERT_TRUE(Decode(good));
    std::vector<uint32_t> small(3);
    EXPECT_FALSE(ExpandRle8(good, *ReadRle8Layout(good), small));
}

TEST(Rle8Bitmap, TheArtworkIsThePicturesSizeAndKeepsItsColours) {
    std::ifstream in(TELEMAINT_SOURCE_DIR "/resources/background.bmp", std::ios::binary);
    ASSERT_TRUE(in) << "resources/background.bmp";
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto layout = ReadRle8Layout(file);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->width, 600);
    EXPECT_EQ(layout->height, 450);
    const auto pixels = Decode(file, 0xDEAD);
    ASSERT_TRUE(pixels);
    // Every pixel drawn (none skipped), and the strip behind the "V 2.0" label in its exact sky blue.
    EXPECT_EQ(std::count(pixels->begin(), pixels->end(), 0xDEADu), 0);
    EXPECT_EQ(pixels->at(95 * 600 + 10), 0xA6CAF0u);
}

} // namespace
