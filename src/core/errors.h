// Errors of the program. Messages are UTF-8 text shown to the user as they stand.
#pragma once
#include <optional>
#include <stdexcept>
#include <string>

// An error that no handler expects: it ends the current event handler and reaches the
// default error report, and the program goes on.
class AppError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure that ends as a line of text in the window rather than in the error report.
struct FailureText {
    std::string line;   // what the window's message line shows
    std::string detail; // the whole account (paths, the system's reason) when `line` only sums it up
};
// What failed, or nothing when all went well.
using Failure = std::optional<FailureText>;
