#include "update/authenticode.h"

#include <windows.h>

#include <softpub.h>

#include <string_view>
#include <utility>
#include <vector>

#include "core/utf.h"
#include "win/trust_handles.h"
#include "win/system_libraries.h"

namespace {

UniqueCertContext CertificateFromPem(const std::string& pem) {
    DWORD size = 0;
    if (!Crypt32().CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()),
                                        CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
        return {};
    std::vector<BYTE> der(size);
    if (!Crypt32().CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()),
                                        CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr))
        return {};
    return UniqueCertContext(
        Crypt32().CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, der.data(), size));
}

// Each certificate of a PEM text; blocks that cannot be read are left out.
std::vector<UniqueCertContext> CertificatesFromPem(const std::string& pem) {
    constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
    constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
    std::vector<UniqueCertContext> certs;
    for (size_t begin = pem.find(kBegin); begin != std::string::npos; begin = pem.find(kBegin, begin)) {
        const size_t end = pem.find(kEnd, begin);
        if (end == std::string::npos)
            break;
        if (UniqueCertContext cert = CertificateFromPem(pem.substr(begin, end + kEnd.size() - begin)))
            certs.push_back(std::move(cert));
        begin = end;
    }
    return certs;
}

enum class StatusVerdict { KeyDecides, NotSigned, Invalid };

// What each WinVerifyTrust status means for an update. The statuses of a certificate's time and chain
// let the signer's key decide: they arrive with the years (a code-signing certificate lasts one to
// three, and an installed program is updated from nowhere else) or with the vendor's choice of
// certificate, and say nothing about whether the file is the vendor's. Whatever says that the file or
// its signature is not intact, or that someone withdrew trust on purpose, refuses, and so does any
// status not named here.
StatusVerdict JudgeStatus(long status) {
    switch (static_cast<HRESULT>(status)) {
    case S_OK:
    // The root is not in the computer's store: the vendor may sign with a certificate of its own.
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_UNTRUSTEDTESTROOT:
    // The chain ends at a certification authority that the policy does not trust.
    case CERT_E_UNTRUSTEDCA:
    // An intermediate certificate is missing: the file does not carry it, and nothing is fetched.
    case CERT_E_CHAINING:
    // The signer's or an issuer's certificate has expired, and the signature has no time stamp.
    case CERT_E_EXPIRED:
    // An issuer's validity does not contain its child's: dates again.
    case CERT_E_VALIDITYPERIODNESTING:
        return StatusVerdict::KeyDecides;
    case TRUST_E_NOSIGNATURE:
    case TRUST_E_SUBJECT_FORM_UNKNOWN: // not a file Authenticode signs (not a PE image)
        return StatusVerdict::NotSigned;
    // Refused, among others: TRUST_E_BAD_DIGEST (the file changed after signing), TRUST_E_CERT_SIGNATURE
    // and CERT_E_ISSUERCHAINING (a certificate of the chain does not verify), TRUST_E_TIME_STAMP (a time
    // stamp that does not verify), CERT_E_REVOKED (only from a list Windows already holds: no
    // revocation is looked up, and none exists for a certificate of the vendor's own),
    // TRUST_E_EXPLICIT_DISTRUST (the computer's owner distrusts it), CERT_E_PURPOSE and CERT_E_WRONG_USAGE
    // (not a code-signing certificate), TRUST_E_NO_SIGNER_CERT.
    default:
        return StatusVerdict::Invalid;
    }
}

} // namespace

SignatureCheck JudgeSignature(long status, const CERT_CONTEXT* signer, const std::string& pinnedCertsPem) {
    switch (JudgeStatus(status)) {
    case StatusVerdict::KeyDecides:
        break;
    case StatusVerdict::NotSigned:
        return SignatureCheck::NotSigned;
    case StatusVerdict::Invalid:
        return SignatureCheck::Invalid;
    }
    if (!signer)
        return SignatureCheck::Invalid;
    for (const UniqueCertContext& pinned : CertificatesFromPem(pinnedCertsPem)) {
        if (Crypt32().CertComparePublicKeyInfo(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                               &signer->pCertInfo->SubjectPublicKeyInfo,
                                               &pinned.get()->pCertInfo->SubjectPublicKeyInfo))
            return SignatureCheck::Valid;
    }
    return SignatureCheck::ForeignSigner;
}

SignatureCheck CheckSignature(HANDLE file, const std::string& path, const std::string& pinnedCertsPem,
                              long* trustStatus) {
    const std::wstring widePath = Widen(path);
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = widePath.c_str();
    fileInfo.hFile = file;

    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    // No revocation lookup: it would wait on the network, and a leaked key is answered by rotation.
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinTrust().WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    const WinTrustState state(data, action);
    if (trustStatus)
        *trustStatus = status;

    // The signer of the chain that verification itself built, never a certificate the file merely carries.
    CRYPT_PROVIDER_DATA* provider = WinTrust().WTHelperProvDataFromStateData(data.hWVTStateData);
    CRYPT_PROVIDER_SGNR* signer =
        provider ? WinTrust().WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* cert = signer ? WinTrust().WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    return JudgeSignature(status, cert ? cert->pCert : nullptr, pinnedCertsPem);
}
