// Members of the main window TFlance_maintenance for the self-update: the update check (F6), which fetches
// the server's version file and the new executable, checks its signature and version and installs it.
// The downloads themselves are in update/download.
#include <windows.h>

#include <memory>

#include "app/lance_maintenance.h"
#include "core/errors.h"
#include "core/utf.h"
#include "core/version_number.h"
#include "ui/message_box.h"
#include "update/download.h"
#include "update/held_update.h"
#include "update/http_client.h"
#include "update/install.h"
#include "update/lock_retry.h"
#include "update/version_file.h"
#include "win/app_paths.h"
#include "win/scope_exit.h"

namespace {
constexpr char kVersionNotRecorded[] = "Mise à jour installée : version non enregistrée";
constexpr char kUnexpected[] = "Mise à jour impossible : erreur inattendue";
constexpr char kUpdateFileName[] = "UpdMaint.par";

// The client is made with the first check: it loads the network library.
Failure MakeClient(std::unique_ptr<HttpClient>& client) {
    if (client)
        return std::nullopt;
    try {
        client = std::make_unique<HttpClient>();
    } catch (const AppError& e) {
        return FailureText{download_summary::kNotStarted, e.what()};
    }
    return std::nullopt;
}

// The downloaded file, held from its checks to its installation: the signature and the version are
// those of the bytes that are installed. Nothing when it is in place; else nothing of it stays, so
// that the next F6 fetches it again.
Failure CheckAndInstall(const std::string& updatePath, const std::string& exePath,
                        const std::string& announced, const std::string& pinnedCertPem) {
    HeldUpdate update;
    if (Failure failure = update.Open(updatePath))
        return failure;
    Failure failure = AuthenticityFailure(update, pinnedCertPem);
    if (!failure)
        failure = VersionFailure(update, announced);
    if (!failure)
        failure = InstallExecutable(exePath, update);
    if (failure)
        update.Discard();
    return failure;
}

// Only once the new executable is in place, so that a failed installation is tried again.
void RecordVersion(Label& line, const std::string& path, const std::string& version) {
    try {
        WriteVersion(path, version);
    } catch (const AppError& e) {
        // The new program is in place and runs at the next start; only its version is not recorded,
        // so that the next F6 fetches it once more.
        line.SetText(kVersionNotRecorded, e.what());
    }
}
} // namespace

void TFlance_maintenance::CheckForUpdate() {
    // A second F6 from inside the transfer's own message loop would start a transfer the client refuses.
    if (checkingUpdate_)
        return;
    checkingUpdate_ = true;
    const ScopeExit checked([this] { checkingUpdate_ = false; });

    const auto show = [this](const FailureText& failure) {
        laMsgError.SetText(failure.line, failure.detail);
    };
    try {
        laMsgError.SetText("Vérification version Maintenance");
        FRemoteVersion.clear();
        if (const Failure failure = MakeClient(HttpCli1)) {
            show(*failure);
            return;
        }
        // However slowly the server sends (just above the client's floor, say), the check ends in a line.
        HttpCli1->SetDeadline(GetTickCount64() + settings_.updateCheckSeconds * 1000);
        const ScopeExit noDeadline([this] { HttpCli1->SetDeadline(0); });

        if (!DownloadVersionFile())
            return;
        if (FRemoteVersion.empty() || FRemoteVersion == FLocalVersion) {
            laMsgError.SetText("Version à jour");
            return;
        }
        // Only a version number can be the signed file's: nothing else is worth fetching.
        if (const Failure failure = AnnouncedVersionFailure(FRemoteVersion)) {
            show(*failure);
            return;
        }
        laMsgError.SetText("Nouvelle version chargement en cours");
        if (DownloadUpdate() != 0 || !FileExists(FUpdateFile))
            return;
        InstallUpdate();
    } catch (const TransferAborted&) {
        // The program is ending (expiry or close during the transfer): its window may be gone already.
    } catch (const std::exception& e) {
        // Whatever else fails ends in the line too, and takes its download with it.
        DeleteWhileLocked(Widen(FAppDir + kUpdateFileName));
        laMsgError.SetText(kUnexpected, e.what());
    }
}

void TFlance_maintenance::InstallUpdate() {
    // The paths and the system's reason do not fit the line: they show while the pointer rests on it.
    if (const Failure failure =
            CheckAndInstall(FUpdateFile, settings_.exePath, FRemoteVersion, settings_.vendorCertPem)) {
        laMsgError.SetText(failure->line, failure->detail);
        return;
    }
    RecordVersion(laMsgError, FAppDir + kVersionFileName, FRemoteVersion);
    ShowMessageBox(Handle(), MsgKind::Information, "Maintenance mise a jour veuillez la relancer",
                   MsgButtons::Ok);
    serverJob_.LetLiveOn();
    ExitProcess(0);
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
    const std::string path = FAppDir + kUpdateFileName;
    if (const Failure failure =
            Fetch(*HttpCli1, FUpdateBaseUrl + kUpdateFileName, path, settings_.maxUpdateBytes)) {
        laMsgError.SetText(failure->line, failure->detail);
        return -1;
    }
    if (!FileExists(path))
        return -1;
    FUpdateFile = path;
    return 0;
}
