// Members of the main window TFlance_maintenance for the self-update: the update check (F6) runs the
// update's sequence (update/update_check.h) and shows how it ended; an installed update ends the program.
#include <windows.h>

#include "app/lance_maintenance.h"
#include "core/journal_text.h"
#include "core/update_lines.h"
#include "ui/message_box.h"
#include "ui/message_pump.h"
#include "update/http_client.h"
#include "update/update_check.h"
#include "update/wait.h"
#include "win/scope_exit.h"

void TFlance_maintenance::CheckForUpdate() {
    // A second F6 from inside the transfer's own message loop would start a transfer the client refuses.
    if (checkingUpdate_)
        return;
    checkingUpdate_ = true;
    const ScopeExit checked([this] { checkingUpdate_ = false; });

    FRemoteVersion.clear();
    // The update's waits run the window's pump: the window handles its events during a transfer or a
    // pause, and the update stops once the program is quitting.
    const UpdateOutcome outcome =
        RunUpdateCheck(HttpCli1, settings_.update, PumpMessagesUntil,
                       [this](const std::string& line) { laMsgError.SetText(line); });
    FRemoteVersion = outcome.remoteVersion;
    FUpdateFile = outcome.updateFile;
    ShowUpdateOutcome(outcome);
}

void TFlance_maintenance::ShowUpdateOutcome(const UpdateOutcome& outcome) {
    // The program is ending: its window may be gone already.
    if (outcome.kind == UpdateOutcome::Kind::Ended)
        return;
    // The journal takes the short line only: the detail names paths of this computer.
    const bool installed = outcome.kind == UpdateOutcome::Kind::Installed;
    const std::string noted =
        installed ? journal_event::Installed(FLocalVersion, FRemoteVersion) : outcome.shown.line;
    if (!noted.empty())
        Journal(noted, false);
    // The paths and the system's reason do not fit the line: they show while the pointer rests on it.
    if (!outcome.shown.line.empty())
        laMsgError.SetText(outcome.shown.line, outcome.shown.detail);
    if (!installed)
        return;
    // The program ends here: a channel still open outlives it, and the journal says so.
    NoteChannelClosed(journal_event::kLeftOpen);
    ShowMessageBox(Handle(), MsgKind::Information, update_line::kInstalledBox, MsgButtons::Ok);
    // The new program is started by the user; the server the old one launched may go on meanwhile.
    serverJob_.LetLiveOn();
    ExitProcess(0);
}
