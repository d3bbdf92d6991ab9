#include "update/update_check.h"

#include <windows.h>

#include "core/update_lines.h"
#include "core/utf.h"
#include "core/version_number.h"
#include "update/download.h"
#include "update/held_update.h"
#include "update/http_client.h"
#include "update/install.h"
#include "update/lock_retry.h"
#include "update/version_file.h"
#include "win/app_paths.h"
#include "win/scope_exit.h"
#include "win/win32_error.h"

namespace {
using Kind = UpdateOutcome::Kind;

// The client is made with the first check: it loads the network library.
Failure MakeClient(std::unique_ptr<HttpClient>& client, const Wait& wait) {
    if (client)
        return std::nullopt;
    try {
        client = std::make_unique<HttpClient>(wait);
    } catch (const AppError& e) {
        return FailureText{update_line::kNotStarted, e.what()};
    }
    return std::nullopt;
}

// The downloaded file, held from its checks to its installation: the signature and the version are
// those of the bytes that are installed. Nothing when it is in place; else nothing of it stays, so
// that the next F6 fetches it again.
Failure CheckAndInstall(const UpdatePlace& place, const std::string& updateFile, const std::string& announced,
                        const Wait& wait) {
    HeldUpdate update(wait);
    if (Failure failure = update.Open(updateFile))
        return failure;
    Failure failure = AuthenticityFailure(update, place.vendorCertPem);
    if (!failure)
        failure = VersionFailure(update, announced);
    if (!failure)
        failure = InstallExecutable(place.exePath, update, wait);
    if (failure)
        update.Discard();
    return failure;
}

// Only once the new executable is in place, so that a failed installation is tried again. A version
// that cannot be recorded leaves the new program in place, to run at the next start; the next F6
// fetches it once more.
FailureText RecordVersion(const UpdatePlace& place, const std::string& version, const Wait& wait) {
    try {
        WriteVersion(place.appDir + kVersionFileName, version, wait);
    } catch (const AppError& e) {
        return {update_line::kVersionNotRecorded, e.what()};
    }
    return {};
}

UpdateOutcome Fail(UpdateOutcome outcome, FailureText shown) {
    outcome.kind = Kind::Failed;
    outcome.shown = std::move(shown);
    return outcome;
}

// From the version file to the installed update, with the client ready. `outcome` gathers what is known
// on the way, so that a run cut short by an exception still tells the versions and files it found.
UpdateOutcome FetchAndInstall(HttpClient& client, const UpdatePlace& place, const Wait& wait,
                              const UpdateProgress& progress, UpdateOutcome& outcome) {
    if (Failure failure = DownloadVersionFile(client, place, outcome.remoteVersion))
        return Fail(outcome, *failure);
    if (outcome.remoteVersion.empty() || outcome.remoteVersion == place.localVersion) {
        outcome.kind = Kind::UpToDate;
        outcome.shown = {update_line::kUpToDate, ""};
        return outcome;
    }
    // Only a version number can be the signed file's: nothing else is worth fetching.
    if (Failure failure = AnnouncedVersionFailure(outcome.remoteVersion))
        return Fail(outcome, *failure);
    // Over plain HTTP anyone on the path can serve an older signed release, with a fault mended since.
    if (Failure failure = VersionFloorFailure(outcome.remoteVersion, place.lowestVersion))
        return Fail(outcome, *failure);
    progress(update_line::kDownloading);
    if (Failure failure = DownloadUpdate(client, place, outcome.updateFile))
        return Fail(outcome, *failure);
    // A transfer that went through and left no file: the progress line stays, as nothing more is known.
    if (outcome.updateFile.empty())
        return Fail(outcome, {update_line::kDownloading, ""});
    if (Failure failure = CheckAndInstall(place, outcome.updateFile, outcome.remoteVersion, wait))
        return Fail(outcome, *failure);
    outcome.kind = Kind::Installed;
    outcome.shown = RecordVersion(place, outcome.remoteVersion, wait);
    return outcome;
}
} // namespace

UpdateOutcome RunUpdateCheck(std::unique_ptr<HttpClient>& client, const UpdatePlace& place, const Wait& wait,
                             const UpdateProgress& progress) {
    UpdateOutcome outcome;
    try {
        progress(update_line::kChecking);
        if (const Failure failure = MakeClient(client, wait))
            return Fail(outcome, *failure);
        // However slowly the server sends (just above the client's floor, say), the check ends in a line.
        client->SetDeadline(GetTickCount64() + place.checkSeconds * 1000);
        const ScopeExit noDeadline([&client] { client->SetDeadline(0); });
        return FetchAndInstall(*client, place, wait, progress, outcome);
    } catch (const TransferAborted&) {
        // The program is ending (expiry or close during the transfer): its window may be gone already.
        outcome.kind = Kind::Ended;
        outcome.shown = {};
        return outcome;
    } catch (const std::exception& e) {
        // Whatever else fails ends in a failure too, and takes its download with it.
        DeleteWhileLocked(Widen(place.appDir + kUpdateFileName), wait);
        return Fail(outcome, {update_line::kUnexpected, e.what()});
    }
}

Failure DownloadVersionFile(HttpClient& client, const UpdatePlace& place, std::string& remoteVersion) {
    const std::string path = place.appDir + kVersionDownloadName;
    if (Failure failure = Fetch(client, place.baseUrl + kVersionFileName, path, place.maxVersionFileBytes))
        return failure;
    std::optional<std::string> announced;
    try {
        announced = ReadVersionEntry(path);
    } catch (const Win32Error& e) {
        return FailureText{update_line::kVersionFileUnreadable, e.what()};
    }
    // A page that a misconfigured site serves in the file's place is no announcement that all is current.
    if (!announced)
        return FailureText{update_line::kVersionFileUnreadable,
                           "Le fichier " + place.baseUrl + kVersionFileName + " (enregistré dans " + path +
                               ") n'annonce aucune version : pas de clé VERSION dans une section [GLOBAL]."};
    remoteVersion = *announced;
    return std::nullopt;
}

Failure DownloadUpdate(HttpClient& client, const UpdatePlace& place, std::string& updateFile) {
    updateFile.clear();
    const std::string path = place.appDir + kUpdateFileName;
    if (Failure failure = Fetch(client, place.baseUrl + kUpdateFileName, path, place.maxUpdateBytes))
        return failure;
    if (FileExists(path))
        updateFile = path;
    return std::nullopt;
}
