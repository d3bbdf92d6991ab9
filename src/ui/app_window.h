// The application window: a window of zero size that carries the application title, which names the
// program's taskbar button, and owns the main window. The main window itself has no caption text, so the
// taskbar button takes its name from this one, and an owned window gets no taskbar button of its own.
#pragma once
#include <windows.h>

#include <string>

#include "ui/window.h"

class ApplicationWindow : public Window {
public:
    // Creates and shows it at the centre of the primary screen. Throws Win32Error on failure.
    explicit ApplicationWindow(const std::string& titleUtf8);
    ~ApplicationWindow() override;

    // Activation through the taskbar button goes on to `main` (or the modal box above it), and a close
    // request from the taskbar becomes a close request of `main`.
    void SetMainWindow(HWND main) { main_ = main; }

private:
    LRESULT OnClose() override;
    LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    void ForwardActivation() const;

    HWND main_ = nullptr;
};

inline constexpr wchar_t kApplicationWindowClass[] = L"TelemaintApplication";
