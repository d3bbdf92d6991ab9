// Authenticity of a downloaded executable: an Authenticode signature that Windows verifies, made with
// the key of the vendor's certificate that the program carries.
#pragma once
#include <string>

enum class SignatureCheck {
    Valid,         // verified, and signed with the pinned key
    NotSigned,     // no signature at all
    Invalid,       // bad digest, malformed signature, or a chain Windows rejects
    ForeignSigner, // verified, but signed with another key
};

// Verifies `path` with WinVerifyTrust (no user interface, no network fetch for revocation) and compares
// the public key of the signer that verification validated with that of `pinnedCertPem`. A signer whose
// root Windows does not trust passes when its key is the pinned one (the vendor may sign with its own
// certificate); a renewed certificate on the same key passes. A pinned certificate that cannot be read
// rejects every file (ForeignSigner). Throws AppError only when WinTrust or CryptoAPI cannot be loaded
// from the system directory (win/system_libraries.h).
SignatureCheck CheckSignature(const std::string& path, const std::string& pinnedCertPem);
