#include "core/code_draw.h"

uint32_t DrawCodeFrom(const std::function<uint32_t()>& random) {
    constexpr uint64_t span = kCodeEnd - kCodeMin;
    constexpr uint64_t accepted = (uint64_t{1} << 32) / span * span;
    for (;;) {
        const uint32_t value = random();
        if (value < accepted)
            return kCodeMin + static_cast<uint32_t>(value % span);
    }
}
