// The system's own text for an error code, for messages shown to the user.
#pragma once
#include <windows.h>

#include <string>

// FormatMessage's text without its line end; "Erreur <code>" when the system has none.
std::string SystemErrorText(DWORD code);
