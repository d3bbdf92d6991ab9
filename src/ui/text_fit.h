// Fitting a text to its room: a one-line label that never runs past its width, a tooltip that never
// holds more than it can. A text too long is cut and ends in "...", as the system's own controls write it.
// Nothing here throws but std::bad_alloc.
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>

// `text` as it fits in `width` pixels in the font selected into `dc`: whole, or its longest start that
// leaves room for "..." (without the blanks it ends with, never half of a surrogate pair), then "...".
std::wstring FitToWidth(HDC dc, const std::wstring& text, int width);

// `text` in at most `maxChars` characters (more than three): whole, or its start (never half of a
// surrogate pair) then "...".
std::wstring FitToLength(const std::wstring& text, size_t maxChars);
