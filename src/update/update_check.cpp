// Members of the main window TFlance_maintenance for the self-update: the update check (F6), which fetches
// the server's version file and the new executable, checks its signature and installs it. The downloads
// themselves are in update/download.
#include <windows.h>

#include <memory>

#include "app/lance_maintenance.h"
#include "core/errors.h"
#include "core/utf.h"
#include "ui/message_box.h"
#include "update/download.h"
#include "update/http_client.h"
#include "update/install.h"
#include "update/version_file.h"
#include "win/app_paths.h"
#include "win/scope_exit.h"

namespace {
constexpr char kVersionNotRecorded[] = "Mise à jour installée : version non enregistrée";
} // namespace

void TFlance_maintenance::CheckForUpdate() {
    // A second F6 from inside the transfer's own message loop would start a transfer the client refuses.
    if (checkingUpdate_)
        return;
    checkingUpdate_ = true;
    const ScopeExit checked([this] { checkingUpdate_ = false; });

    if (!HttpCli1)
        HttpCli1 = std::make_unique<HttpClient>();
    // However slowly the server sends (just above the client's floor, say), the check ends in a line.
    HttpCli1->SetDeadline(GetTickCount64() + settings_.updateCheckSeconds * 1000);
    const ScopeExit noDeadline([this] { HttpCli1->SetDeadline(0); });

    try {
        laMsgError.SetText("Vérification version Maintenance");
        FRemoteVersion.clear();
        if (!DownloadVersionFile())
            return;
        if (FRemoteVersion.empty() || FRemoteVersion == FLocalVersion) {
            laMsgError.SetText("Version à jour");
            return;
        }
        laMsgError.SetText("Nouvelle version chargement en cours");
        if (DownloadUpdate() != 0 || !FileExists(FUpdateFile))
            return;

        if (const Failure rejected = AuthenticityFailure(FUpdateFile, settings_.vendorCertPem)) {
            DeleteFileW(Widen(FUpdateFile).c_str());
            laMsgError.SetText(rejected->line, rejected->detail);
            return;
        }
        if (const Failure failure = InstallExecutable(settings_.exePath, FUpdateFile)) {
            // Nothing of a failed update stays: the next F6 fetches it again.
            DeleteFileW(Widen(FUpdateFile).c_str());
            // The paths and the system's reason do not fit the line: they show while the pointer rests on it.
            laMsgError.SetText(failure->line, failure->detail);
            return;
        }
        // Only now that the new executable is in place, so that a failed installation is tried again.
        try {
            WriteVersion(FAppDir + kVersionFileName, FRemoteVersion);
        } catch (const AppError& e) {
            // The new program is in place and runs at the next start; only its version is not recorded,
            // so that the next F6 fetches it once more.
            laMsgError.SetText(kVersionNotRecorded, e.what());
        }
        ShowMessageBox(Handle(), MsgKind::Information, "Maintenance mise a jour veuillez la relancer",
                       MsgButtons::Ok);
        ExitProcess(0);
    } catch (const TransferAborted&) {
        // The program is ending (expiry or close during the transfer): its window may be gone already.
    }
}

bool TFlance_maintenance::DownloadVersionFile() {
    const std::string path = FAppDir + "maintUpd.ini";
    if (const Failure failure =
            Fetch(*HttpCli1, FUpdateBaseUrl + kVersionFileName, path, settings_.maxVersionFileBytes)) {
        laMsgError.SetText(failure->line, failure->detail);
        return false;
    }
    if (FileExists(path))
        FRemoteVersion = ReadVersion(path);
    return true;
}

int TFlance_maintenance::DownloadUpdate() {
    FUpdateFile.clear();
    const std::string path = FAppDir + "UpdMaint.par";
    if (const Failure failure =
            Fetch(*HttpCli1, FUpdateBaseUrl + "UpdMaint.par", path, settings_.maxUpdateBytes)) {
        laMsgError.SetText(failure->line, failure->detail);
        return -1;
    }
    if (!FileExists(path))
        return -1;
    FUpdateFile = path;
    return 0;
}
