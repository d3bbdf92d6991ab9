// The slowest pace a download may keep before it is given up, free of any clock of its own: the caller
// passes the time (milliseconds of any monotonic clock).
#pragma once
#include <cstdint>

// Every window of `windowMs` must bring at least `minBytes`. A transfer is judged only on windows it
// has lived through to their end, so a short one, or the last part of a long one, is never cut for
// being small. A minimum of 0 disables the floor.
class RateFloor {
public:
    RateFloor(uint64_t minBytes, uint64_t windowMs, uint64_t nowMs)
        : minBytes_(minBytes), windowMs_(windowMs), windowStart_(nowMs) {}

    void Received(uint64_t bytes) { received_ += bytes; }
    // False when the current window has ended short of the minimum. When it has ended with enough,
    // the next window starts at `nowMs`.
    bool Holds(uint64_t nowMs);
    // When the current window ends: a transfer waiting for data should look again by then.
    uint64_t WindowEnd() const;

private:
    uint64_t minBytes_;
    uint64_t windowMs_;
    uint64_t windowStart_;
    uint64_t received_ = 0;
};
