// Failures of Windows calls as the user reads them: the program's context in French, then the system's
// own text for the error code. Every failed Windows call that ends in an exception goes through
// ThrowLastError (or Win32Error with a code the call gave back itself).
#pragma once
#include <windows.h>

#include <string>

#include "core/errors.h"

// FormatMessage's text without its line end; "Erreur <code>" when the system has none. Some texts name
// what failed by a placeholder, "%1" (ERROR_BAD_EXE_FORMAT: "%1 is not a valid Win32 application"): a
// `subject` takes its place; without one the placeholder stays as the system wrote it.
std::string SystemErrorText(DWORD code, const std::string& subject = "");

// "<context> <the system's text for code>"; the context alone when the system gave no code (a hook
// that refused a window, for example). `subject` as for SystemErrorText.
inline std::string Win32ErrorText(const std::string& context, DWORD code, const std::string& subject = "") {
    return code ? context + " " + SystemErrorText(code, subject) : context;
}

// The same for a failure that followed an earlier one: "<before> (<the system's text for cause>)<after>",
// then the system's text for code as above.
inline std::string Win32ErrorText(const std::string& before, DWORD cause, const std::string& after,
                                  DWORD code) {
    return Win32ErrorText(before + " (" + SystemErrorText(cause) + ")" + after, code);
}

// The same for the calling thread's last error. The context is built before the call, so that nothing
// between the failure and GetLastError can change it.
inline std::string LastErrorText(const std::string& context) {
    return Win32ErrorText(context, GetLastError());
}

// An AppError that keeps the system's error code.
class Win32Error : public AppError {
public:
    Win32Error(const std::string& context, DWORD code, const std::string& subject = "")
        : AppError(Win32ErrorText(context, code, subject)), code_(code) {}
    DWORD Code() const { return code_; }

private:
    DWORD code_;
};

// Throws Win32Error for the calling thread's last error, with `context` in front.
[[noreturn]] inline void ThrowLastError(const std::string& context) {
    throw Win32Error(context, GetLastError());
}
