// Keeps Wine's desktop up for a whole test run.
//
// Wine ends its desktop process (explorer.exe) about a second after the last program attached to the
// desktop has gone. A program that starts in that moment starts a new desktop process that cannot get
// the display, so it can make no window and ends at once with status 1 (Wine says
// "nodrv_CreateWindow"): ours and any other. The tests start and kill windowed programs one after
// another, so a test could start in that moment. This program's hidden window keeps the desktop in use
// until the test run ends.
//
//   desktop_keeper.exe RUN_FILE
//
// It writes RUN_FILE + ".up" once its window exists, and ends (removing that file) when RUN_FILE is gone
// (tests/fixtures/desktop_fixture.py).
#include <windows.h>

#include <string>

#include "win/unique_handle.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    if (__argc != 2)
        return 2;
    const std::wstring runFile = __wargv[1];
    const std::wstring upFile = runFile + L".up";

    const HWND window = CreateWindowExW(0, L"STATIC", L"desktop keeper", WS_POPUP, 0, 0, 1, 1, nullptr,
                                        nullptr, nullptr, nullptr);
    if (!window)
        return 1;
    UniqueFile(CreateFileW(upFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));

    while (GetFileAttributesW(runFile.c_str()) != INVALID_FILE_ATTRIBUTES) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 500, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    DestroyWindow(window);
    DeleteFileW(upFile.c_str());
    return 0;
}
