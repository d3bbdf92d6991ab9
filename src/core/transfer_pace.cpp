/*
 * Counts the bytes of one window at a time; Holds judges a window once it has ended, then opens
 * the next.
 */
#include "core/transfer_pace.h"

#include <limits>

bool RateFloor::Holds(uint64_t nowMs) {
    if (minBytes_ == 0 || nowMs < WindowEnd())
        return true;
    if (received_ < minBytes_)
        return false;
    windowStart_ = nowMs;
    received_ = 0;
    return true;
}

uint64_t RateFloor::WindowEnd() const {
    // Compared by subtraction because the sum could wrap; the maximum value stands for a window
    // without end.
    if (minBytes_ == 0 || windowMs_ > std::numeric_limits<uint64_t>::max() - windowStart_)
        return std::numeric_limits<uint64_t>::max();
    return windowStart_ + windowMs_;
}
