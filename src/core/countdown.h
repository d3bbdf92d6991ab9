#pragma once
#include <cstdint>
#include <string>

// The running maintenance's countdown: time spent and time left, minutes and seconds each,
// as in 2'10'' / 117'50''. Truncating division, so a negative remainder shows with its sign.
std::string CountdownText(int32_t elapsed, int32_t limit);
