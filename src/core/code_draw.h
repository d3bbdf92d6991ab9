#pragma once
#include <cstdint>
#include <functional>

// Maintenance codes: whole numbers from kCodeMin up to, not including, kCodeEnd (four digits, 9999 never).
inline constexpr uint32_t kCodeMin = 1000;
inline constexpr uint32_t kCodeEnd = 9999;

// Draws a code uniformly from `random`, a source of uniform 32-bit values. Values from the incomplete
// last block of the 32-bit range are drawn again, so no code is likelier than another.
uint32_t DrawCodeFrom(const std::function<uint32_t()>& random);
