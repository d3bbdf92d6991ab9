// Members of the main window TFlance_maintenance for the remote maintenance: activation, deactivation,
// countdown and expiry of the channel, and the confirmation on close while the server program runs.
#include <windows.h>

#include "app/fcode.h"
#include "app/lance_maintenance.h"
#include "core/channel_lines.h"
#include "core/channel_watch.h"
#include "core/countdown.h"
#include "core/journal_text.h"
#include "core/server_parameters.h"
#include "maintenance/process_control.h"
#include "maintenance/server_process.h"
#include "maintenance/channel_monitor.h"
#include "ui/message_box.h"
#include "win/app_paths.h"
#include "win/unique_handle.h"
#include "win/win32_error.h"

namespace {
constexpr char kServerProgram[] = "winvnc.exe";
constexpr char kCannotEnd[] = "Impossible d'arrêter winvnc :";
constexpr char kStillActive[] = "Maintenance toujours active";
constexpr char kTimeOver[] = "Temps écoulé";
constexpr char kOutsideJob[] = "winvnc ne s'arrêtera pas avec ce programme";
} // namespace

void TFlance_maintenance::btgoClick() {
    StartMaintenance();
}

void TFlance_maintenance::StartMaintenance() {
    // A server that cannot be ended keeps its channel open: a second one beside it would only confuse.
    if (!Deactivate())
        return;
    const std::string path = FAppDir + kServerProgram;
    if (!FileExists(path)) {
        ShowMessageBox(Handle(), MsgKind::Error, "impossible de trouver winvnc", MsgButtons::Ok);
        return;
    }

    f_code.reset(); // a dialog that cannot be created leaves none behind, not the previous one
    f_code = std::make_unique<Tf_code>(Handle(), settings_.codeRandom);
    f_code->ShowModal();
    const std::string code = f_code->Validated() ? f_code->CodeText() : "0";
    f_code->Hide();
    // The program may have begun to end during the dialog (a WM_QUIT ends the modal run).
    if (code == "0" || !IsWindow(Handle()))
        return;

    // The countdown runs before the server does: a server without a countdown would be a channel that
    // never closes by itself.
    FElapsed = 0;
    maintenanceStart_ = settings_.clock();
    if (const DWORD reason = Timer1.Enable(); reason != ERROR_SUCCESS) {
        ShowMessageBox(Handle(), MsgKind::Error,
                       Win32ErrorText("Impossible de démarrer le compte à rebours :", reason),
                       MsgButtons::Ok);
        return;
    }
    // The code shows only once the server runs: support staff must not be given a code that no server
    // will ever connect under.
    if (!LaunchServer(path, code))
        return;
    ed_code.SetText("Code : " + code);
    Countdown.SetText("Maintenance démarrée");
    NoteChannelOpened(code);
    channel_ = std::make_unique<ChannelMonitor>(settings_.supportHost, static_cast<uint16_t>(FPort),
                                                server_.get(), maintenanceStart_);
    ShowChannelState(ChannelState::Connecting, false);
}

bool TFlance_maintenance::LaunchServer(const std::string& path, const std::string& code) {
    LaunchedServer server;
    try {
        server = serverJob_.Launch(path, ServerParameters(code, settings_.supportHost, FPort),
                                   "Impossible de lancer winvnc :", settings_.createProcess);
    } catch (const Win32Error& e) {
        // No channel: the window says so while the box is open, not a countdown that nothing backs.
        Timer1.Disable();
        FElapsed = 0;
        ShowMessageBox(Handle(), MsgKind::Error, e.what(), MsgButtons::Ok);
        return false;
    }
    server_ = std::move(server.process);
    serverPid_ = server_ ? GetProcessId(server_.get()) : 0;
    // The channel runs, but a crash of the program would leave it open: whoever looks at the window, or
    // helps the user from afar, learns it and why.
    if (server.outsideJob != ERROR_SUCCESS)
        laMsgError.SetText(
            kOutsideJob,
            Win32ErrorText("winvnc n'a pas pu être rattaché à ce programme :", server.outsideJob) +
                " Si le programme s'arrête brutalement, winvnc restera actif : arrêtez-le "
                "alors à la main.");
    return true;
}

bool TFlance_maintenance::IsOwnServer(DWORD pid) const {
    return (serverPid_ != 0 && pid == serverPid_) || serverJob_.Holds(pid);
}

OwnProcess TFlance_maintenance::OwnServers() const {
    return [this](DWORD pid) { return IsOwnServer(pid); };
}

void TFlance_maintenance::PollChannel() {
    if (!channel_)
        return;
    std::optional<ChannelState> changed;
    try {
        changed = channel_->Poll(settings_.clock());
    } catch (const std::exception& e) {
        // Said once, in the line, rather than in a box each second: the channel itself runs on.
        channel_.reset();
        laChannel.SetText(channel_line::kUnknown, e.what());
        Journal(laChannel.Text());
        return;
    }
    if (!changed)
        return;
    ShowChannelState(*changed);
    // Nothing more will connect, and nothing more is polled: the countdown goes on.
    if (*changed == ChannelState::ServerEnded)
        channel_.reset();
}

void TFlance_maintenance::ShowChannelState(ChannelState state, bool noted) {
    switch (state) {
    case ChannelState::Connecting:
        laChannel.SetText(channel_line::kConnecting, "");
        break;
    case ChannelState::Linked:
        laChannel.SetText(channel_line::kLinked, "");
        break;
    case ChannelState::Unreachable: {
        const SupportReasonText why =
            DescribeSupportReason(channel_->Reason(), settings_.supportHost, FPort,
                                  Win32ErrorText("", static_cast<DWORD>(channel_->ReasonCode())));
        laChannel.SetText(channel_line::Unreachable(why.shortText), why.detail);
        break;
    }
    case ChannelState::ServerEnded:
        laChannel.SetText(channel_line::kServerEnded, "");
        break;
    }
    if (noted)
        Journal(laChannel.Text());
}

void TFlance_maintenance::btstopClick() {
    Deactivate();
}

bool TFlance_maintenance::Deactivate() {
    if (const DWORD refusal = TerminateProcessesByName(kServerProgram, OwnServers());
        refusal != ERROR_SUCCESS) {
        // The channel stays open: the window goes on showing it so (a running countdown, or the time over).
        if (!Timer1.Enabled())
            Countdown.SetText(kStillActive);
        Journal(Win32ErrorText(kCannotEnd, refusal));
        ShowMessageBox(Handle(), MsgKind::Error, Win32ErrorText(kCannotEnd, refusal), MsgButtons::Ok);
        return false;
    }
    FElapsed = 0;
    expired_ = false;
    Timer1.Disable();
    ed_code.SetText("");
    Countdown.SetText("Maintenance stoppée");
    EndChannel();
    NoteChannelClosed(journal_event::kDeactivated);
    // What the line said of the server no longer holds.
    if (laMsgError.Text() == kOutsideJob)
        laMsgError.SetText("Version : " + FLocalVersion);
    return true;
}

void TFlance_maintenance::EndChannel() {
    channel_.reset();
    laChannel.SetText("", "");
    server_.reset();
    serverPid_ = 0;
}

void TFlance_maintenance::Timer1Timer() {
    if (expired_) {
        EndAfterExpiry();
        return;
    }
    // The time since the start, not a count of ticks: Windows drops timer messages while the thread is
    // busy and sends none while the computer sleeps, and the channel must not stay open past its time.
    const uint64_t now = settings_.clock();
    const auto seconds = static_cast<int64_t>(now > maintenanceStart_ ? (now - maintenanceStart_) / 1000 : 0);
    const CountdownTick tick = NextCountdownTick(FElapsed, seconds, FTimeLimit);
    FElapsed = tick.elapsed;
    if (tick.refresh)
        Countdown.SetText(CountdownText(FElapsed, FTimeLimit));
    if (!tick.expired) {
        PollChannel();
        return;
    }

    // The timer runs on: should the server outlive this attempt and the user keep the window, each tick
    // tries again, and the window closes once the server is gone.
    expired_ = true;
    channel_.reset();
    laChannel.SetText("", "");
    // Past this bound the close request asks the user instead of the window freezing for good.
    if (const DWORD refusal = EndProcessesWithin(kServerProgram, OwnServers(), settings_.expiryEndTimeoutMs);
        refusal != ERROR_SUCCESS) {
        // Said before the question, so that the window behind it tells the truth.
        ed_code.SetText("");
        Countdown.SetText(kTimeOver);
        laMsgError.SetText(Win32ErrorText(kCannotEnd, refusal));
        Journal(laMsgError.Text(), false);
    } else {
        NoteChannelClosed(journal_event::kExpired);
    }
    RequestClose();
}

void TFlance_maintenance::EndAfterExpiry() {
    // No box here: the user has already answered the question once. Nor any wait for a server that
    // refuses: the next tick looks again, and the window answers in between.
    TerminateProcessesByName(kServerProgram, OwnServers(), 0);
    if (!IsServerRunning(kServerProgram, OwnServers())) {
        NoteChannelClosed(journal_event::kExpired);
        RequestClose();
    }
}

bool TFlance_maintenance::FormCloseQuery() {
    // A server that this user cannot end and that the program did not start (a VNC service of the system)
    // is no channel of the program's: closing changes nothing for it.
    if (!IsServerRunning(kServerProgram, OwnServers()))
        return true;
    // When the time runs out while this box is open, the expiry closes the window from within the box's
    // run; the box then ends as "Annuler" and only the program's end is left, so nothing here may touch
    // the window after it.
    const bool close =
        ShowMessageBox(Handle(), MsgKind::Error, "La maintenance est toujours active\r\n Fermez quand même ?",
                       MsgButtons::OkCancel) == MsgAnswer::Ok;
    // The user chose to leave the server running: it outlives the program.
    if (close) {
        serverJob_.LetLiveOn();
        leftOpen_ = true;
    }
    return close;
}
