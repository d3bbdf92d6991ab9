#include "core/countdown.h"

#include <algorithm>
#include <limits>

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

int32_t ExtendedTimeLimit(int32_t limit, int32_t step) {
    const int64_t extended = static_cast<int64_t>(limit) + step;
    return static_cast<int32_t>(std::clamp<int64_t>(extended, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

CountdownTick NextCountdownTick(int32_t previousElapsed, int64_t secondsSinceStart, int32_t limit) {
    // A monotonic clock never goes back; the bounds only keep a strange reading from wrapping.
    const auto elapsed = static_cast<int32_t>(
        std::clamp<int64_t>(secondsSinceStart, previousElapsed, std::numeric_limits<int32_t>::max()));
    const bool refresh = elapsed / kCountdownRefreshSeconds > previousElapsed / kCountdownRefreshSeconds;
    return {elapsed, refresh, elapsed > limit};
}
