// UTF-8 is the program's internal text; Windows gets UTF-16 at the edges.
#pragma once
#include <string>
#include <string_view>

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);
