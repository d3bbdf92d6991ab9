// A profile (INI) file read as Windows' profile functions read it (GetPrivateProfileStringW), but
// whatever its encoding, and written so that both read back what was written: the program and the vendor's
// tools read the version file with this code, so that a file saved by another editor cannot change what
// they find in it.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The longest value read, in UTF-16 units (the profile functions' 2048-unit buffer, less its null).
inline constexpr size_t kProfileValueMaxUnits = 2047;

// The file's text: after a UTF-16 (LE or BE) or a UTF-8 byte-order mark, in that encoding, the mark
// dropped; without a mark, the bytes as UTF-8 when they are valid UTF-8, else as Windows-1252. Windows'
// own reader takes a UTF-8 mark for three characters of the first line, so that a [GLOBAL] header there is
// lost: here the mark counts for nothing, as it does under Wine.
std::string ProfileText(std::string_view bytes);

// The value of `key` in `section` (both found regardless of case) of a profile file's bytes; nothing when
// the file holds no such section, or no such key in it. As the profile functions read: lines end at CR, LF
// or both; blanks around a line, a key and a value are dropped, and one pair of quotes (" or ') around
// the value; a line that opens with "[" is a header up to its last "]" (with none, it is an ordinary line
// of the section above); only the first section of that name counts, and in it the first such key; a line
// of the key without "=" gives an empty value; the value ends at a NUL ("2.1\0junk" is "2.1"), as the
// profile functions hand it out as a C string. At most kProfileValueMaxUnits UTF-16 units of the value.
std::optional<std::string> ReadProfileString(std::string_view bytes, std::string_view section,
                                             std::string_view key);

// The bytes of the profile file `bytes` with `key` of `section` set to `value` (UTF-8), every other line
// kept: the line where ReadProfileString finds the key becomes "key=value"; without one, that line is
// added after the last line of the first section of the name that is not blank; without that section, it
// is added at the end under a new header. The value is then read back by ReadProfileString as by
// Windows' own reader, with their rules (blanks around it and a pair of quotes dropped). The encoding:
// when the file is in UTF-16 or the names or the value go beyond ASCII, UTF-16 LE after its mark, which
// both read alike; else the file's bytes as they are, without a UTF-8 mark, which Windows' reader would
// take as part of the first line. New lines end with CR LF. Throws std::invalid_argument when a name or
// the value holds a line end or a NUL, or the key holds "=" or opens with "[": they would read as
// other lines or another key.
std::string SetProfileString(std::string_view bytes, std::string_view section, std::string_view key,
                             std::string_view value);
