// Authenticity of a downloaded executable: an Authenticode signature over the intact file, made with the
// key of one of the vendor's certificates that the program carries.
#pragma once
#include <windows.h>

#include <wincrypt.h>

#include <string>

enum class SignatureCheck {
    Valid,         // the signature holds, and its signer has a pinned key
    NotSigned,     // no signature at all
    Invalid,       // bad digest, malformed signature, or a status that always refuses (authenticode.cpp)
    ForeignSigner, // the signature holds, but its signer has another key
};

// Verifies the file open in `file` (read access) with WinVerifyTrust (no user interface, no network
// fetch for revocation): what `file` reads is verified, whatever lies at `path` meanwhile (the path names
// the file to WinTrust). Then compares the public key of the signer that verification validated with
// those of the certificates in `pinnedCertsPem` (one or more PEM blocks: during a key rotation the old
// key and the new one).
// Trust lies in the pinned keys, not in the certificates' dates or chains: an untrusted root, an
// expired certificate or a missing intermediate certificate does not refuse a file whose signer's key is
// pinned, and a renewed certificate on the same key passes. A bad digest, a missing signature, a foreign
// key and any status not known here always refuse. Pinned certificates that cannot be read reject every
// file (ForeignSigner).
// The status WinVerifyTrust reported goes to `trustStatus` when given, for the account of a refusal.
// Throws AppError only when WinTrust or CryptoAPI cannot be loaded from the system directory
// (win/system_libraries.h).
SignatureCheck CheckSignature(HANDLE file, const std::string& path, const std::string& pinnedCertsPem,
                              long* trustStatus = nullptr);

// CheckSignature's decision, from what the verification gave: WinVerifyTrust's `status` and `signer`, the
// certificate of the signer that it validated (null when it validated none, which refuses whatever the
// status). It decides on these two alone: what a status means does not depend on which system reported it,
// and Wine never reports some that Windows does (CERT_E_EXPIRED, CERT_E_CHAINING, ...).
// Throws AppError only when CryptoAPI cannot be loaded from the system directory.
SignatureCheck JudgeSignature(long status, const CERT_CONTEXT* signer, const std::string& pinnedCertsPem);
