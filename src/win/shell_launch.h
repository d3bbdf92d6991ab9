// A launch through the shell: a program to start, or an address to open in the user's browser. The one
// place the program calls the shell, so that COM is started first and the shell never shows a box of its
// own: a failure is reported once, in the program's French words, with the system's reason.
#pragma once
#include <windows.h>

#include <string>

#include "win/unique_handle.h"

struct ShellRequest {
    std::string file{};            // a program's path, or an address
    std::string parameters{};      // none when empty
    const wchar_t* verb = nullptr; // null: the file's default action
    HWND owner = nullptr;          // the window the shell's own windows (elevation, ...) belong to
    bool giveProcess = false;      // whether the started process's handle is wanted
};

// Has the shell carry out `wanted`, shown normally, after starting COM on the calling thread until the
// program ends (StartComUntilExit, win/com_apartment.h). Gives the started process's handle when
// `wanted.giveProcess` asks for it and the shell started a process; an empty handle otherwise. Throws
// Win32Error, `failureContext` followed by the system's reason (with `subject` in place of the file that
// text names, if any), when the shell cannot do it: a missing file, one that is not a program, one that a
// policy or a scanner blocks, no browser for an address. Throws AppError when ole32 or shell32 cannot be
// loaded.
UniqueHandle RunThroughShell(const ShellRequest& wanted, const std::string& failureContext,
                             const std::string& subject = "");
