#include "update/download.h"

#include <windows.h>

#include <cstdint>

#include "core/update_file.h"
#include "core/update_lines.h"
#include "core/utf.h"
#include "update/authenticode.h"
#include "update/http_client.h"
#include "win/scope_exit.h"
#include "win/win32_error.h"

namespace {
const char* RejectionText(SignatureCheck check) {
    switch (check) {
    case SignatureCheck::NotSigned:
        return update_line::kNotSigned;
    case SignatureCheck::ForeignSigner:
        return update_line::kOtherPublisher;
    default:
        return update_line::kBadSignature;
    }
}

// What Windows said of the signature, as its code and its text: the short line sums up several statuses.
std::string TrustAccount(SignatureCheck check, long status) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto value = static_cast<uint32_t>(status);
    std::string code = "0x";
    for (int shift = 28; shift >= 0; shift -= 4)
        code += kHex[(value >> shift) & 0xF];
    std::string verdict = "Windows a rendu " + code + " pour la signature du fichier téléchargé : " +
                          SystemErrorText(static_cast<DWORD>(value));
    if (check == SignatureCheck::ForeignSigner)
        return "La signature est faite avec une clé qui n'est aucune de celles de l'éditeur que ce programme "
               "connaît. " +
               verdict;
    return verdict;
}
} // namespace

UniqueFile CreateTarget(const std::string& path) {
    const std::wstring widePath = Widen(path);
    UniqueFile file(CreateFileW(widePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD code = GetLastError();
        throw Win32Error("Impossible de créer le fichier \"" + path + "\".", code);
    }
    return file;
}

Failure Fetch(HttpClient& client, const std::string& url, const std::string& path, uint64_t maxBytes) {
    UniqueFile file;
    try {
        file = CreateTarget(path);
    } catch (const Win32Error& e) {
        // Not ours to delete: another program may hold a file of that name.
        return FailureText{update_line::kNotCreated, e.what()};
    }
    // A failed download goes, so that a full disk gets its space back and nothing half-written is left
    // under the update's name.
    ScopeExit removeIncomplete([&] {
        file.reset();
        DeleteFileW(Widen(path).c_str());
    });
    try {
        client.Get(url, file.get(), maxBytes);
        // On the disk before the file is closed and installed: a power cut after the install must not
        // leave the program's name on data that was still only in the cache.
        if (!FlushFileBuffers(file.get()))
            ThrowLastError("Impossible d'écrire le fichier téléchargé.");
    } catch (const HttpError& e) {
        // Which of the files failed, and where: the line alone does not say.
        const std::string& address = e.Address().empty() ? url : e.Address();
        return FailureText{update_line::HttpError(e.Status(), e.Reason()),
                           "Adresse : " + address + (e.Detail().empty() ? "" : ". " + e.Detail())};
    } catch (const TransferNotStarted& e) {
        return FailureText{update_line::kNotStarted, e.what()};
    } catch (const Win32Error& e) {
        const bool full = e.Code() == ERROR_DISK_FULL || e.Code() == ERROR_HANDLE_DISK_FULL;
        return FailureText{full ? update_line::kDiskFull : update_line::kNotWritten,
                           Win32ErrorText("Impossible d'écrire le fichier \"" + path + "\".", e.Code())};
    } catch (const AppError& e) {
        return FailureText{update_line::kNotStarted, e.what()};
    }
    removeIncomplete.Release();
    return std::nullopt;
}

Failure AuthenticityFailure(const HeldUpdate& update, const std::string& pinnedCertPem) {
    SignatureCheck check = SignatureCheck::Invalid;
    long status = 0;
    try {
        check = CheckSignature(update.Handle(), update.Path(), pinnedCertPem, &status);
    } catch (const AppError& e) {
        return FailureText{update_line::kSignatureUncheckable, e.what()};
    }
    if (check == SignatureCheck::Valid)
        return std::nullopt;
    return FailureText{RejectionText(check), TrustAccount(check, status)};
}

Failure VersionFailure(const HeldUpdate& update, const std::string& announced) {
    try {
        return UpdateFileFailure(announced, update.VersionInfo());
    } catch (const Win32Error& e) {
        return FailureText{update_line::kUnreadable, e.what()};
    }
}
