// UTF-8 is the program's internal text; Windows gets UTF-16 at the edges.
#pragma once
#include <string>
#include <string_view>

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(std::string_view bytes);
// Text that a server sent without naming its character set: kept as it is when it is valid UTF-8,
// read as Windows-1252 otherwise, as older French servers write it ("Non trouv\xE9" reads "Non trouvé").
std::string ServerTextToUtf8(std::string_view bytes);
