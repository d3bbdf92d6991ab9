#include "update/download.h"

#include <windows.h>

#include "core/utf.h"
#include "update/authenticode.h"
#include "update/http_client.h"
#include "win/win32_error.h"

namespace {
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

UniqueFile CreateTarget(const std::string& path) {
    UniqueFile file(CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        ThrowLastError("Impossible de créer le fichier \"" + path + "\".");
    return file;
}

Failure Fetch(HttpClient& client, const std::string& url, const std::string& path, uint64_t maxBytes) {
    const UniqueFile file = CreateTarget(path);
    try {
        client.Get(url, file.get(), maxBytes);
    } catch (const HttpError& e) {
        return FailureText{"Erreur : " + std::to_string(e.Status()) + " " + e.Reason(), {}};
    }
    return std::nullopt;
}

Failure AuthenticityFailure(const std::string& path, const std::string& pinnedCertPem) {
    const SignatureCheck check = CheckSignature(path, pinnedCertPem);
    if (check == SignatureCheck::Valid)
        return std::nullopt;
    return FailureText{RejectionText(check), {}};
}
