/*
 * Decides from a version resource already read whether the downloaded file may replace the
 * program. UpdateFileFailure runs its checks in order and returns the first failure, so each check
 * can rely on those before it; an empty Failure lets the file through. FaultAccount words the
 * faults of a resource that gave no version.
 */
#include "core/update_file.h"
#include "core/update_lines.h"

#include <string>

namespace {
// Why no version could be read, for the account.
const char* FaultAccount(VersionResourceFault fault) {
    switch (fault) {
    case VersionResourceFault::NoImage:
        return "Le fichier téléchargé n'est pas un programme Windows";
    case VersionResourceFault::Missing:
        return "Le fichier téléchargé ne porte pas de numéro de version";
    case VersionResourceFault::Ambiguous:
        return "Le fichier téléchargé porte plusieurs ressources de version, ou plusieurs textes dans la "
               "sienne : Windows pourrait lire l'une ou l'autre";
    // Takes the remaining faults; None does not get here, as the caller tests for it first.
    default:
        return "La ressource de version du fichier téléchargé est illisible";
    }
}
} // namespace

Failure UpdateFileFailure(std::string_view announced, const VersionResource& resource) {
    if (Failure failure = AnnouncedVersionFailure(announced))
        return failure;
    // Comes before the resource's fields are used. Ambiguous has its own line; the other faults
    // share kNoneInFile and differ only in their account.
    if (resource.fault != VersionResourceFault::None)
        return FailureText{resource.fault == VersionResourceFault::Ambiguous ? update_line::kAmbiguous
                                                                             : update_line::kNoneInFile,
                           std::string(FaultAccount(resource.fault)) + " ; la version annoncée est " +
                               std::string(announced) + "."};
    if (resource.originalFilename.empty())
        return FailureText{update_line::kNoIdentity,
                           std::string("Le fichier téléchargé ne dit pas quel programme il est (pas de nom "
                                       "d'origine dans sa ressource de version) ; seul ") +
                               kProgramOriginalFilename + " peut remplacer ce programme."};
    // An exact comparison, letter case included.
    if (resource.originalFilename != kProgramOriginalFilename)
        return FailureText{update_line::kOtherProgram,
                           "Le fichier téléchargé est le programme \"" + resource.originalFilename +
                               "\" (son nom d'origine), pas " + kProgramOriginalFilename + "."};
    // The announcement has parsed by now, so this can fail only on a missing or different number
    // in the file.
    return FileVersionFailure(announced, resource.fileVersion);
}
