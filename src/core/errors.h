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

// A failure that ends as a line of text in the window rather than in the error report: the text to
// show, or nothing when all went well.
using Failure = std::optional<std::string>;
