#include "win/picture_resource.h"

#include <cstdint>
#include <cstring>
#include <span>

#include "core/errors.h"
#include "core/rle8_bitmap.h"
#include "win/win32_error.h"

namespace {

constexpr char kUnreadable[] = "Impossible de lire l'image de fond";

std::span<const uint8_t> ResourceBytes(int id) {
    const HMODULE module = GetModuleHandleW(nullptr);
    const HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), RT_RCDATA);
    if (!info)
        return {};
    const HGLOBAL data = LoadResource(module, info);
    const void* bytes = data ? LockResource(data) : nullptr;
    const DWORD size = SizeofResource(module, info);
    if (!bytes || !size)
        return {};
    return {static_cast<const uint8_t*>(bytes), size};
}

} // namespace

// A quarter of the memory of a 32-bit bitmap: fresh memory costs its first touch, and that was most of
// the time the picture took.
UniqueBitmap LoadPictureResource(int id) {
    const std::span<const uint8_t> file = ResourceBytes(id);
    if (file.empty())
        return {};
    const auto layout = ReadRle8Layout(file);
    if (!layout)
        throw AppError(kUnreadable);

    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } format{};
    format.header.biSize = sizeof format.header;
    format.header.biWidth = layout->width;
    format.header.biHeight = -layout->height; // top-down, as the rows are expanded
    format.header.biPlanes = 1;
    format.header.biBitCount = 8;
    format.header.biCompression = BI_RGB;
    format.header.biClrUsed = static_cast<DWORD>(layout->colours);
    std::memcpy(format.colours, file.data() + layout->paletteOffset, layout->colours * sizeof(RGBQUAD));
    void* bits = nullptr;
    UniqueBitmap bitmap(CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&format),
                                         DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits)
        ThrowLastError("Impossible de préparer l'image de fond");
    // Straight into the bitmap's memory, which comes zeroed: pixels the picture skips take its first
    // colour. DIB rows are padded to 4 bytes.
    const size_t stride = (static_cast<size_t>(layout->width) + 3) & ~size_t{3};
    const std::span<uint8_t> rows(static_cast<uint8_t*>(bits), stride * static_cast<size_t>(layout->height));
    if (!ExpandRle8(file, *layout, rows, stride))
        throw AppError(kUnreadable);
    return bitmap;
}
