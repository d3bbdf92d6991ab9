// The version resource of a Windows executable, read from its bytes as Windows' own version reader
// finds it: the file version of its VS_FIXEDFILEINFO and the original file name of its StringFileInfo,
// both inside what an Authenticode signature covers. Read here rather than through version.dll, so that
// the update reads the very bytes it holds open and checked, and the program loads no further library.
//
// Windows looks for the resource of type RT_VERSION named 1 in a language it chooses from the user's
// and the system's languages, so one file can show different versions on two computers. Only a file
// that leaves Windows no choice is read: one version resource, named 1, in one language, holding one
// string table with at most one original file name. Anything else is ambiguous.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "core/version_number.h"

enum class VersionResourceFault {
    None,      // read
    NoImage,   // not a PE image (PE32 or PE32+), or its headers are cut short or lie outside the file
    Missing,   // no version resource
    Ambiguous, // more than one version resource, one named other than 1, in more than one language, or
               // more than one string table or original file name in it
    Malformed, // the resource, or a directory leading to it, is cut short, lies outside the raw data of
               // the section holding it, or is not what it says (no VS_VERSION_INFO key, no
               // VS_FIXEDFILEINFO signature, a block longer than the one holding it)
};

struct VersionResource {
    VersionResourceFault fault = VersionResourceFault::None;
    VersionNumber fileVersion;    // FILEVERSION, when read
    std::string originalFilename; // "OriginalFilename" of its StringFileInfo in UTF-8, empty when none
};

// Reads the version resource of a whole PE image file as it lies on the disk. Never throws; what cannot
// be read is told by `fault`, the other fields then empty.
VersionResource ReadVersionResource(std::span<const uint8_t> image);
