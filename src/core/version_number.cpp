/*
 * Parses, prints and compares version numbers, and words the refusals of an update.
 * ParseVersionNumber is the single judge of what counts as a number, and the three failure
 * functions go through it, so they compare values and not spellings. Each returns an empty Failure
 * when it has no objection.
 */
#include "core/version_number.h"
#include "core/update_lines.h"

namespace {
// Also keeps the sum in ParseVersionNumber within 32 bits: five digits reach 99999 at most.
constexpr size_t kMaxDigits = 5; // 65535
} // namespace

std::optional<VersionNumber> ParseVersionNumber(std::string_view text) {
    VersionNumber version;
    size_t count = 0;
    for (;;) {
        const size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        // The count is tested before anything is stored, so a fifth part cannot write past the
        // array. An empty part covers the empty text, "2..1" and the end of "2.1.", where the text
        // left after the last dot is empty.
        if (count == version.parts.size() || part.empty() || part.size() > kMaxDigits ||
            (part.size() > 1 && part.front() == '0'))
            return std::nullopt;
        uint32_t value = 0;
        for (const char c : part) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + static_cast<uint32_t>(c - '0');
        }
        // Five digits can still be too many: 65536 stops here.
        if (value > UINT16_MAX)
            return std::nullopt;
        version.parts[count++] = static_cast<uint16_t>(value);
        // No dot left means that this was the last part; the parts not reached keep their initial
        // 0.
        if (dot == std::string_view::npos)
            return version;
        text.remove_prefix(dot + 1);
    }
}

std::string VersionNumberText(const VersionNumber& version) {
    size_t shown = version.parts.size();
    while (shown > 2 && version.parts[shown - 1] == 0)
        --shown;
    std::string text;
    for (size_t i = 0; i < shown; ++i) {
        if (i > 0)
            text += '.';
        text += std::to_string(version.parts[i]);
    }
    return text;
}

Failure AnnouncedVersionFailure(std::string_view announced) {
    if (ParseVersionNumber(announced))
        return std::nullopt;
    return FailureText{
        update_line::kNotANumber,
        "La version annoncée par le serveur (\"" + std::string(announced) +
            "\") n'est pas un numéro de version : un à quatre nombres séparés par des points."};
}

Failure FileVersionFailure(std::string_view announced, const std::optional<VersionNumber>& inFile) {
    const std::optional<VersionNumber> expected = ParseVersionNumber(announced);
    if (!expected)
        return AnnouncedVersionFailure(announced);
    if (!inFile)
        return FailureText{
            update_line::kNoneInFile,
            "Le fichier téléchargé ne porte pas de numéro de version ; la version annoncée est " +
                std::string(announced) + "."};
    // Equal as numbers, so an announced "2.1" accepts a file holding 2.1.0.0.
    if (*inFile == *expected)
        return std::nullopt;
    // The file's number is printed in its short form, the announced one as received. The detail is
    // empty because the line already holds both.
    return FailureText{update_line::VersionMismatch(VersionNumberText(*inFile), announced), {}};
}

Failure VersionFloorFailure(std::string_view announced, std::string_view floor) {
    // A floor that does not parse, the empty one included, sets no limit.
    const std::optional<VersionNumber> lowest = ParseVersionNumber(floor);
    const std::optional<VersionNumber> number = ParseVersionNumber(announced);
    // Number by number from the first: 2.10 is above 2.9, and 2.1 is 2.1.0.0.
    if (!lowest || !number || !(number->parts < lowest->parts))
        return std::nullopt;
    return FailureText{update_line::BelowFloor(floor),
                       "Le serveur annonce la version " + std::string(announced) +
                           " ; ce programme n'installe aucune version plus ancienne que " +
                           std::string(floor) +
                           " : une version plus ancienne peut porter un défaut corrigé depuis."};
}
