// The program's entry: start-up, then the event loop until the main window has closed.
#include <windows.h>

#include <cstdlib>
#include <exception>
#include <optional>
#include <utility>

#include "app/lance_maintenance.h"
#include "app/single_instance.h"
#include "ui/app_window.h"
#include "ui/error_report.h"
#include "ui/message_pump.h"
#include "update/install.h"
#include "win/system_dll.h"

// What the C++ runtime runs when an exception escapes everything: its own version names the exception's
// type on the standard error output, which a windowed program has not, and brings a demangler of some
// 46 KB with it. Ending the process is all that is left to do either way.
namespace __gnu_cxx {
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): replaces the runtime's own
void __verbose_terminate_handler() {
    std::abort();
}
} // namespace __gnu_cxx

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    RestrictDllSearchToSystemDirectory();
    SetErrorReportCaption(kApplicationTitle);
    const SingleInstance instance;
    if (instance.AnotherRuns())
        return BringRunningInstanceForward() ? 0 : 1;
    // No InitCommonControlsEx: the manifest names common controls 6, whose buttons the system loads
    // from its side-by-side store when the code dialog or a message box first creates one, rather
    // than at start-up.

    int exitCode = 0;
    // Outside the try block: a start-up error is reported while the taskbar button is still there.
    std::optional<ApplicationWindow> app;
    try {
        AppSettings settings = AppSettings::BuiltIn();
        RemoveSetAsideCopy(settings.update.exePath); // left by the last update, no longer running
        app.emplace(kApplicationTitle);
        TFlance_maintenance form(std::move(settings));
        form.Create(app->Handle());
        app->SetMainWindow(form.Handle());
        form.Show();

        MSG msg;
        BOOL got;
        while ((got = GetMessageW(&msg, nullptr, 0, 0)) != -1 && DispatchLoopMessage(msg)) {
        }
        exitCode = got == 0 ? static_cast<int>(msg.wParam) : 1;
        app.reset();
    } catch (const std::exception& e) {
        ReportError(e.what());
        exitCode = 1;
    }
    return exitCode;
}
