// A window class registered for as long as the object lives. Each kind of window keeps one in a
// function-local static, so that the class is registered once, on first use, and unregistered at exit.
#pragma once
#include <windows.h>

#include "core/utf.h"
#include "win/win32_error.h"

class WindowClass {
public:
    // Throws Win32Error when the system refuses the class (a failed first use is tried again next time).
    explicit WindowClass(const WNDCLASSEXW& description)
        : instance_(description.hInstance), atom_(RegisterClassExW(&description)) {
        if (!atom_)
            ThrowLastError("Impossible d'enregistrer la classe de fenêtre " +
                           Narrow(description.lpszClassName) + ".");
    }
    ~WindowClass() { UnregisterClassW(MAKEINTATOM(atom_), instance_); }
    WindowClass(const WindowClass&) = delete;
    WindowClass& operator=(const WindowClass&) = delete;

    ATOM Atom() const { return atom_; }

private:
    HINSTANCE instance_;
    ATOM atom_;
};
