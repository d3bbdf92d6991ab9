#include "app/single_instance.h"

#include <windows.h>

#include "app/lance_maintenance.h"
#include "ui/error_report.h"
#include "ui/message_box.h"

namespace {
// "Local\": one per session, wherever the program lies. Copies in two folders would still fight over
// the one winvnc.exe, which the program finds by its name alone.
constexpr wchar_t kClaimName[] = L"Local\\Telemaintenance.SingleInstance";
constexpr int kWaitSteps = 50;
constexpr DWORD kWaitStepMs = 100;
constexpr char kNoWindow[] = "Télémaintenance est déjà lancée, mais sa fenêtre n'apparaît pas : une autre "
                             "copie est en train de démarrer, ou elle est bloquée.\r\nRéessayez dans un "
                             "moment ; si rien ne change, redémarrez l'ordinateur.";
} // namespace

SingleInstance::SingleInstance() : claim_(CreateMutexW(nullptr, FALSE, kClaimName)) {
    const DWORD error = GetLastError();
    // Access denied: the object exists, created by the other copy under a stricter security context.
    anotherRuns_ = claim_ ? error == ERROR_ALREADY_EXISTS : error == ERROR_ACCESS_DENIED;
}

bool BringRunningInstanceForward() noexcept {
    HWND main = nullptr;
    for (int step = 0; step < kWaitSteps && !(main = FindWindowW(kMainWindowClass, nullptr)); ++step)
        Sleep(kWaitStepMs);
    if (!main) {
        // Ending without a word would look like a start that did not take; the user is told why. Should our
        // own box fail, the system's box carries its failure, which quotes the message.
        try {
            ShowMessageBox(nullptr, MsgKind::Error, kNoWindow, MsgButtons::Ok);
        } catch (...) {
            ReportCurrentException();
        }
        return false;
    }
    // The taskbar button belongs to the application window, which owns the main window.
    if (const HWND app = GetWindow(main, GW_OWNER); app && IsIconic(app))
        ShowWindow(app, SW_RESTORE);
    if (IsIconic(main))
        ShowWindow(main, SW_RESTORE);
    SetForegroundWindow(GetLastActivePopup(main));
    return true;
}
