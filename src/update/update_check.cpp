// The update check (F6): the server's version file, the new executable, its signature, its installation.
#include <windows.h>

#include <memory>

#include "app/lance_maintenance.h"
#include "core/errors.h"
#include "core/utf.h"
#include "ui/message_box.h"
#include "update/authenticode.h"
#include "update/http_client.h"
#include "update/install.h"
#include "update/system_text.h"
#include "update/version_file.h"
#include "win/app_paths.h"
#include "win/unique_handle.h"

namespace {
// Created, or emptied, with exclusive access: nothing else may read a half-written download.
UniqueFile CreateTarget(const std::string& path) {
    UniqueFile file(CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        throw AppError("Impossible de créer le fichier \"" + path + "\". " + SystemErrorText(GetLastError()));
    return file;
}

// One transfer into a new file, closed on every path. Gives the text to show when it failed, or the
// empty text. Only the client's HTTP error is a failed transfer; TransferAborted and the rest go up.
std::string Fetch(HttpClient& client, const std::string& url, const std::string& path, uint64_t maxBytes) {
    const UniqueFile file = CreateTarget(path);
    try {
        client.Get(url, file.get(), maxBytes);
    } catch (const HttpError& e) {
        return "Erreur : " + std::to_string(e.Status()) + " " + e.Reason();
    }
    return {};
}

const char* RejectionText(SignatureCheck check) {
    switch (check) {
    case SignatureCheck::NotSigned:
        return "Mise à jour refusée : fichier non signé";
    case SignatureCheck::ForeignSigner:
        return "Mise à jour refusée : signée par un autre éditeur";
    default:
        return "Mise à jour refusée : signature invalide";
    }
}
} // namespace

void TFlance_maintenance::CheckForUpdate() {
    // A second F6 from inside the transfer's own message loop would start a transfer the client refuses.
    if (checkingUpdate_)
        return;
    checkingUpdate_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{checkingUpdate_};

    if (!HttpCli1)
        HttpCli1 = std::make_unique<HttpClient>();
    HttpCli1->SetMessagePreview([this](const MSG& msg) { return PreviewMessage(msg); });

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

        const SignatureCheck check = CheckSignature(FUpdateFile, settings_.vendorCertPem);
        if (check != SignatureCheck::Valid) {
            DeleteFileW(Widen(FUpdateFile).c_str());
            laMsgError.SetText(RejectionText(check));
            return;
        }
        if (const auto failure = InstallExecutable(settings_.exePath, FUpdateFile)) {
            // The paths and the system's reason do not fit the line: they show while the pointer rests on it.
            laMsgError.SetText(failure->summary, failure->detail);
            return;
        }
        // Only now that the new executable is in place, so that a failed installation is tried again.
        WriteVersion(FAppDir + "maint.ini", FRemoteVersion);
        ShowMessageBox(hwnd_, MsgKind::Information, "Maintenance mise a jour veuillez la relancer",
                       MsgButtons::Ok);
        ExitProcess(0);
    } catch (const TransferAborted&) {
        // The program is ending (expiry or close during the transfer): its window may be gone already.
    }
}

bool TFlance_maintenance::DownloadVersionFile() {
    const std::string path = FAppDir + "maintUpd.ini";
    const std::string failure =
        Fetch(*HttpCli1, FUpdateBaseUrl + "maint.ini", path, settings_.maxVersionFileBytes);
    if (!failure.empty()) {
        laMsgError.SetText(failure);
        return false;
    }
    if (FileExists(path))
        FRemoteVersion = ReadVersion(path);
    return true;
}

int TFlance_maintenance::DownloadUpdate() {
    FUpdateFile.clear();
    const std::string path = FAppDir + "UpdMaint.par";
    if (FileExists(path))
        DeleteFileW(Widen(path).c_str());
    const std::string failure =
        Fetch(*HttpCli1, FUpdateBaseUrl + "UpdMaint.par", path, settings_.maxUpdateBytes);
    if (!failure.empty()) {
        laMsgError.SetText(failure);
        return -1;
    }
    if (!FileExists(path))
        return -1;
    FUpdateFile = path;
    return 0;
}
