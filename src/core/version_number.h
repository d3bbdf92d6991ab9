// Version numbers as Windows keeps them in a program's version resource: four numbers of 16 bits
// (2.1.0.0), and the text a release announces for them ("2.1"). The update compares the two before it
// installs anything, since only the file's number is covered by its signature.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"

struct VersionNumber {
    std::array<uint16_t, 4> parts{};
    friend bool operator==(const VersionNumber&, const VersionNumber&) = default;
};

// The number a text spells: one to four whole numbers separated by dots, each at most 65535 and without a
// leading zero (the build's TELEMAINT_VERSION rule), the missing ones taken as 0: "2.1" is 2.1.0.0.
// Nothing for any other text (a blank, a sign, a letter, an empty part, a fifth number).
std::optional<VersionNumber> ParseVersionNumber(std::string_view text);

// "2.1", "2.1.3", "2.0.0.7": trailing zeros left out, down to two numbers.
std::string VersionNumberText(const VersionNumber& version);

// Why an announced version may not be fetched: nothing when `announced` is a version number, else the
// line kNotANumber and the account naming the text.
[[nodiscard]] Failure AnnouncedVersionFailure(std::string_view announced);

// Why a file whose version resource holds `inFile` (nothing: it has none) may not be installed when the
// server announced `announced`: nothing when the two are the same number; else "Mise à jour refusée :
// reçue 2.0, annoncée 2.1", kNoneInFile or kNotANumber with its account.
[[nodiscard]] Failure FileVersionFailure(std::string_view announced,
                                         const std::optional<VersionNumber>& inFile);

// Why an announced version may not be fetched by a build that installs nothing below `floor`
// (TELEMAINT_MIN_UPDATE_VERSION): nothing when `floor` is empty or `announced` is not below it by the
// order of version numbers; else the line BelowFloor(floor) with its account. A text that is no version
// number is left to AnnouncedVersionFailure: nothing here.
[[nodiscard]] Failure VersionFloorFailure(std::string_view announced, std::string_view floor);
