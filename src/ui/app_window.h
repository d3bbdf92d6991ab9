// The application window: a window of zero size that carries the application title, which names the
// program's taskbar button, and owns the main window. The main window itself has no caption text, so the
// taskbar button takes its name from this one, and an owned window gets no taskbar button of its own.
#pragma once
#include <windows.h>

#include <string>

// Creates and shows it at the centre of the primary screen. Throws AppError on failure.
HWND CreateApplicationWindow(const std::string& titleUtf8);
// Activation through the taskbar button goes on to `main` (or the modal box above it), and a close
// request from the taskbar becomes a close request of `main`.
void SetApplicationMainWindow(HWND app, HWND main);

inline constexpr wchar_t kApplicationWindowClass[] = L"TelemaintApplication";
