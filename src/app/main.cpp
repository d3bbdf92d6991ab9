// The program's entry: start-up, then the event loop until the main window has closed.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include <exception>
#include <utility>

#include "app/lance_maintenance.h"
#include "app/single_instance.h"
#include "ui/app_window.h"
#include "ui/error_report.h"
#include "update/install.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const SingleInstance instance;
    if (instance.AnotherRuns()) {
        BringRunningInstanceForward();
        return 0;
    }

    // The shell (opening the vendor's site) wants COM on this thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    int exitCode = 0;
    try {
        AppSettings settings = AppSettings::BuiltIn();
        RemoveSetAsideCopy(settings.exePath); // left by the last update, no longer running
        const HWND app = CreateApplicationWindow(kApplicationTitle);
        TFlance_maintenance form(std::move(settings));
        form.Create(app);
        SetApplicationMainWindow(app, form.Handle());
        form.Show();

        MSG msg;
        BOOL got;
        while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
            form.PreviewMessage(msg);
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        exitCode = got == 0 ? static_cast<int>(msg.wParam) : 1;
        DestroyWindow(app);
    } catch (const std::exception& e) {
        ReportError(e.what());
        exitCode = 1;
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return exitCode;
}
