// ASCII case folding, for the comparisons that ignore the case of ASCII letters only and take every
// other byte as it is (process names, HTTP header names and schemes).
#pragma once
#include <algorithm>
#include <string_view>

inline constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}
