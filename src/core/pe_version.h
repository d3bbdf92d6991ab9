// The fixed file version of a Windows executable, read from its bytes: the FILEVERSION of its version
// resource (VS_FIXEDFILEINFO), which lies inside what an Authenticode signature covers. Read here rather
// than through version.dll, so that the update reads the very bytes it holds open and checked, and
// the program loads no further library.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "core/version_number.h"

// The FILEVERSION of the first version resource (type RT_VERSION, whatever its name and language) of a
// whole PE image file (PE32 or PE32+) as it lies on the disk. Nothing when the file is no PE image, has
// no version resource, or when a header, a table or the resource itself is cut short, lies outside
// the file, or is not what it says (a missing VS_VERSION_INFO key or VS_FIXEDFILEINFO signature).
std::optional<VersionNumber> ReadFileVersion(std::span<const uint8_t> image);
