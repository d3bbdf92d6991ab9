// Failures of Windows calls as the user reads them: the program's context in French, then the system's
// own text for the error code. Every failed Windows call that ends in an exception goes through
// ThrowLastError (or Win32Error with a code the call gave back itself, or read right after it).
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

// An AppError that keeps the system's error code.
class Win32Error : public AppError {
public:
    Win32Error(const std::string& context, DWORD code, const std::string& subject = "")
        : AppError(Win32ErrorText(context, code, subject)), code_(code) {}
    DWORD Code() const { return code_; }

private:
    DWORD code_;
};

// The calling thread's last error, read first thing, with `context` in front. A context built in the
// call's own argument list ("..." + path) would be built after the failure and before the code is read:
// building it allocates, and an allocation may change the last error. So the context is a literal or a
// string built before the failing call; a string built on the spot does not compile (the deleted
// overloads), and such a site reads GetLastError() itself, then builds its Win32Error or its text.
inline std::string LastErrorText(const char* context) {
    const DWORD code = GetLastError();
    return Win32ErrorText(context, code);
}
inline std::string LastErrorText(const std::string& context) {
    return Win32ErrorText(context, GetLastError());
}
std::string LastErrorText(std::string&& context) = delete;

// Throws Win32Error for the calling thread's last error, with `context` in front (as LastErrorText).
[[noreturn]] inline void ThrowLastError(const char* context) {
    const DWORD code = GetLastError();
    throw Win32Error(context, code);
}
[[noreturn]] inline void ThrowLastError(const std::string& context) {
    throw Win32Error(context, GetLastError());
}
void ThrowLastError(std::string&& context) = delete;

// A failure of a call that gives back an NTSTATUS (the CNG functions) rather than setting the last error:
// "<context> <the system's text for the Windows error the status stands for>", or "<context> Erreur
// 0x<status>" when it stands for none.
class NtStatusError : public AppError {
public:
    NtStatusError(const std::string& context, long status);
    long Status() const { return status_; }

private:
    long status_;
};
