// Numbers as Windows' file formats store them (executables, bitmaps): least significant byte first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

// The number of `width` bytes (1 to 4) at `at`; the caller has made sure that they are there.
constexpr uint32_t LittleEndian(std::span<const uint8_t> bytes, size_t at, size_t width) {
    uint32_t value = 0;
    for (size_t i = width; i-- > 0;)
        value = value << 8 | bytes[at + i];
    return value;
}
