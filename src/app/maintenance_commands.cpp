// Members of the main window TFlance_maintenance for the remote maintenance: activation, deactivation,
// countdown and expiry of the channel, and the confirmation on close while the server program runs.
#include <windows.h>

#include "app/fcode.h"
#include "app/lance_maintenance.h"
#include "core/countdown.h"
#include "core/server_parameters.h"
#include "maintenance/process_control.h"
#include "maintenance/server_process.h"
#include "ui/message_box.h"
#include "win/app_paths.h"
#include "win/unique_handle.h"
#include "win/win32_error.h"

namespace {
constexpr char kServerProgram[] = "winvnc.exe";
} // namespace

void TFlance_maintenance::btgoClick() {
    StartMaintenance();
}

void TFlance_maintenance::StartMaintenance() {
    btstopClick();
    const std::string path = FAppDir + kServerProgram;
    if (!FileExists(path)) {
        ShowMessageBox(Handle(), MsgKind::Error, "impossible de trouver winvnc", MsgButtons::Ok);
        return;
    }

    f_code.reset(); // a dialog that cannot be created leaves none behind, not the previous one
    f_code = std::make_unique<Tf_code>(Handle(), settings_.codeRandom);
    f_code->ShowModal();
    const std::string code = f_code->Validated() ? f_code->CodeText() : "0";
    f_code->Close();
    // The program may have begun to end during the dialog (a WM_QUIT ends the modal run).
    if (code == "0" || !IsWindow(Handle()))
        return;

    // The code and the countdown show only once the server runs: support staff must not be given a code
    // that no server will ever connect under.
    if (!LaunchServer(path, code))
        return;
    ed_code.SetText("Code : " + code);
    FElapsed = 0;
    maintenanceStart_ = settings_.clock();
    Timer1.SetEnabled(true);
    Countdown.SetText("Maintenance démarrée");
}

bool TFlance_maintenance::LaunchServer(const std::string& path, const std::string& code) {
    UniqueHandle server;
    try {
        server = LaunchThroughShell(path, ServerParameters(code, settings_.supportHost, FPort),
                                    "Impossible de lancer winvnc :");
    } catch (const Win32Error& e) {
        ShowMessageBox(Handle(), MsgKind::Error, e.what(), MsgButtons::Ok);
        return false;
    }
    // A server that cannot join the job runs all the same, as it would without one: the channel the user
    // asked for matters more than the guarantee at the program's end.
    if (server)
        serverJob_.Adopt(server.get());
    return true;
}

void TFlance_maintenance::btstopClick() {
    TerminateProcessesByName(kServerProgram);
    FElapsed = 0;
    Timer1.SetEnabled(false);
    ed_code.SetText("");
    Countdown.SetText("Maintenance stoppée");
}

void TFlance_maintenance::Timer1Timer() {
    // The time since the start, not a count of ticks: Windows drops timer messages while the thread is
    // busy and sends none while the computer sleeps, and the channel must not stay open past its time.
    const uint64_t now = settings_.clock();
    const auto seconds = static_cast<int64_t>(now > maintenanceStart_ ? (now - maintenanceStart_) / 1000 : 0);
    const CountdownTick tick = NextCountdownTick(FElapsed, seconds, FTimeLimit);
    FElapsed = tick.elapsed;
    if (tick.refresh)
        Countdown.SetText(CountdownText(FElapsed, FTimeLimit));
    if (!tick.expired)
        return;

    Timer1.SetEnabled(false);
    // Past this bound the close request asks the user instead of the window freezing for good.
    EndProcessesWithin(kServerProgram, settings_.expiryEndTimeoutMs);
    RequestClose();
}

bool TFlance_maintenance::FormCloseQuery() {
    if (!IsProcessRunning(kServerProgram))
        return true;
    // When the time runs out while this box is open, the expiry closes the window from within the box's
    // run; the box then ends as "Annuler" and only the program's end is left, so nothing here may touch
    // the window after it.
    const bool close =
        ShowMessageBox(Handle(), MsgKind::Error, "La maintenance est toujours active\r\n Fermez quand même ?",
                       MsgButtons::OkCancel) == MsgAnswer::Ok;
    // The user chose to leave the server running: it outlives the program.
    if (close)
        serverJob_.LetLiveOn();
    return close;
}
