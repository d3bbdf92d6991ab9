// A window class registered for as long as the object lives, from a short description. Each kind of
// window keeps one in a function-local static, so that the class is registered once, on first use, and
// unregistered at exit. The class owns the icons it loads.
#pragma once
#include <windows.h>

#include "win/unique_handle.h"

struct WindowClassLook {
    LPCWSTR cursor = nullptr; // a system cursor (IDC_ARROW, ...), or none: the window sets its own
    HBRUSH background = nullptr;
    int iconId = 0; // the program's icon resource for the caption and the taskbar, or none
};

class WindowClass {
public:
    // Throws Win32Error when the system refuses the class (a failed first use is tried again next time).
    WindowClass(const wchar_t* name, WNDPROC procedure, const WindowClassLook& look = {});
    ~WindowClass();
    WindowClass(const WindowClass&) = delete;
    WindowClass& operator=(const WindowClass&) = delete;

    const wchar_t* Name() const { return name_; }

private:
    const wchar_t* name_;
    HINSTANCE instance_;
    UniqueIcon bigIcon_, smallIcon_;
    ATOM atom_ = 0;
};
