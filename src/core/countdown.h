#pragma once
#include <cstdint>
#include <string>

// The running maintenance's countdown: time spent and time left, minutes and seconds each,
// as in 2'10'' / 117'50''. Truncating division, so a negative remainder shows with its sign.
std::string CountdownText(int32_t elapsed, int32_t limit);

// The time limit after one extension of `step` seconds; it stops at the largest value a limit can hold
// instead of overflowing.
int32_t ExtendedTimeLimit(int32_t limit, int32_t step);

// The countdown text is refreshed every this many seconds.
inline constexpr int32_t kCountdownRefreshSeconds = 10;

// What a tick of the countdown does. The elapsed time comes from a clock, not from counting ticks:
// Windows drops timer messages while the thread is busy and sends none while the computer sleeps.
struct CountdownTick {
    int32_t elapsed; // whole seconds since the maintenance started
    bool
        refresh; // a new multiple of kCountdownRefreshSeconds was reached, or passed over since the last tick
    bool expired; // the time allowed has run out (elapsed > limit)
};
CountdownTick NextCountdownTick(int32_t previousElapsed, int64_t secondsSinceStart, int32_t limit);
