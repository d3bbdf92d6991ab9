/*
 * Checks how UpdateFileFailure judges a downloaded file from the announced version and the version
 * resource read from it: an empty Failure lets it install, otherwise its line and detail say why
 * not. The rows fix the order of the checks: the announcement, a fault in the resource, the
 * program's name, then its version.
 */
#include <gtest/gtest.h>

#include "core/update_file.h"
#include "core/update_lines.h"

namespace {

using Fault = VersionResourceFault;

VersionResource Read(std::string name, VersionNumber version = {{2, 1, 0, 0}}, Fault fault = Fault::None) {
    return {fault, version, std::move(name)};
}

TEST(UpdateFileFailure, OnlyThisProgramInTheAnnouncedVersionInstalls) {
    const struct {
        const char* name;
        const char* announced;
        VersionResource read;
        const char* line; // null: installed
    } cases[] = {
        {"this program, announced", "2.1", Read(kProgramOriginalFilename), nullptr},
        {"announced with its zeros", "2.1.0.0", Read(kProgramOriginalFilename), nullptr},
        {"another version", "2.2", Read(kProgramOriginalFilename),
         "Mise à jour refusée : reçue 2.1, annoncée 2.2"},
        {"another of the vendor's programs", "2.1", Read("Caisse.exe"), update_line::kOtherProgram},
        {"the name in another case", "2.1", Read("TELEMAINTENANCE.EXE"), update_line::kOtherProgram},
        {"the name without its extension", "2.1", Read("Telemaintenance"), update_line::kOtherProgram},
        {"no name", "2.1", Read(""), update_line::kNoIdentity},
        // Another program is refused as such, whatever its version.
        {"another program and version", "2.2", Read("Caisse.exe"), update_line::kOtherProgram},
        {"no version resource", "2.1", Read("", {}, Fault::Missing), update_line::kNoneInFile},
        {"no image", "2.1", Read("", {}, Fault::NoImage), update_line::kNoneInFile},
        {"an unreadable resource", "2.1", Read("", {}, Fault::Malformed), update_line::kNoneInFile},
        {"an ambiguous resource", "2.1", Read("", {}, Fault::Ambiguous), update_line::kAmbiguous},
        // The announcement is judged first: nothing of the file counts when it is no number.
        {"no number announced", "2.1 beta", Read("Caisse.exe"), update_line::kNotANumber},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Failure failure = UpdateFileFailure(c.announced, c.read);
        if (!c.line) {
            // The message is evaluated only when the assertion fails, so an empty Failure is not
            // dereferenced.
            EXPECT_FALSE(failure) << failure->line;
            continue;
        }
        // Ends the test if there is no failure, since the next line looks into it.
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->line, c.line);
    }
}

TEST(UpdateFileFailure, TheAccountNamesTheProgramFound) {
    const Failure other = UpdateFileFailure("2.1", Read("Caisse.exe"));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->detail, "Le fichier téléchargé est le programme \"Caisse.exe\" (son nom d'origine), pas "
                             "Telemaintenance.exe.");
    const Failure none = UpdateFileFailure("2.1", Read("", {}, Fault::Missing));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->detail,
              "Le fichier téléchargé ne porte pas de numéro de version ; la version annoncée est 2.1.");
    const Failure ambiguous = UpdateFileFailure("2.1", Read("", {}, Fault::Ambiguous));
    ASSERT_TRUE(ambiguous);
    // Only a phrase is sought, so the rest of the wording may change.
    EXPECT_NE(ambiguous->detail.find("plusieurs ressources de version"), std::string::npos);
}

} // namespace
