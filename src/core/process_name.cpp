#include "core/process_name.h"

#include "core/app_dir.h"
#include "core/ascii.h"

bool ProcessNameMatches(std::string_view exeFile, std::string_view name) {
    // Folding to lower case or to upper case tells the same ASCII letters apart.
    const std::string_view last = exeFile.substr(FinalComponentStart(exeFile));
    return EqualsIgnoringAsciiCase(last, name) || EqualsIgnoringAsciiCase(exeFile, name);
}
