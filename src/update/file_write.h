// Writing a download's bytes into its file.
#pragma once
#include <windows.h>

#include <string_view>

// Writes all of `bytes` into `target` at its current position. A write that the system says went
// through but that took nothing is a full disk (so a full tmpfs under Wine, which gives its reason at
// the next write or not at all): the error code is then ERROR_DISK_FULL, never a code an earlier call
// left. Throws Win32Error "Impossible d'écrire le fichier téléchargé. <system's text>".
void WriteAll(HANDLE target, std::string_view bytes);
