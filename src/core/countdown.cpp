#include "core/countdown.h"

namespace {
std::string MinutesSeconds(int64_t seconds) {
    return std::to_string(seconds / 60) + "'" + std::to_string(seconds % 60) + "''";
}
} // namespace

std::string CountdownText(int32_t elapsed, int32_t limit) {
    // 64-bit: a limit raised by many extensions must not overflow the subtraction.
    const int64_t left = static_cast<int64_t>(limit) - elapsed;
    return MinutesSeconds(elapsed) + " / " + MinutesSeconds(left);
}
