// What makes a downloaded file this program's update: the version resource that Windows would read in it
// (core/pe_version.h) names this program and carries the version the server announced. The signature
// says who made the file; these say which of the vendor's programs it is, and which version. The update
// and the vendor's tool that checks a file before it is published (tools/check_update_file.cpp) both ask
// here.
#pragma once
#include <string_view>

#include "core/errors.h"
#include "core/pe_version.h"

// The original file name that resources/app.rc gives the program, and that every update must carry.
inline constexpr char kProgramOriginalFilename[] = "Telemaintenance.exe";

// Why a file whose version resource reads `resource` may not be installed when the server announced
// `announced`: nothing when the announcement is a version number, the resource is read, names this
// program and holds that number. Else, in this order: update_line::kNotANumber; kNoneInFile (no
// image, no resource or an unreadable one) or kAmbiguous; kNoIdentity or kOtherProgram; the line of
// FileVersionFailure naming both versions. Each with its account.
[[nodiscard]] Failure UpdateFileFailure(std::string_view announced, const VersionResource& resource);
