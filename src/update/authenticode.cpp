#include "update/authenticode.h"

#include <windows.h>

#include <softpub.h>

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

} // namespace

SignatureCheck CheckSignature(const std::string& path, const std::string& pinnedCertPem) {
    const std::wstring widePath = Widen(path);
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = widePath.c_str();

    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinTrust().WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    const WinTrustState state(data, action);

    if (status == static_cast<LONG>(TRUST_E_NOSIGNATURE) ||
        status == static_cast<LONG>(TRUST_E_SUBJECT_FORM_UNKNOWN))
        return SignatureCheck::NotSigned;
    // An untrusted root is no reason to reject: the pin below decides who may sign.
    if (status != ERROR_SUCCESS && status != static_cast<LONG>(CERT_E_UNTRUSTEDROOT))
        return SignatureCheck::Invalid;

    // The signer of the chain that verification itself built, never a certificate the file merely carries.
    CRYPT_PROVIDER_DATA* provider = WinTrust().WTHelperProvDataFromStateData(data.hWVTStateData);
    CRYPT_PROVIDER_SGNR* signer =
        provider ? WinTrust().WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* cert = signer ? WinTrust().WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    if (!cert || !cert->pCert)
        return SignatureCheck::Invalid;

    const UniqueCertContext pinned = CertificateFromPem(pinnedCertPem);
    if (!pinned)
        return SignatureCheck::ForeignSigner;
    const bool sameKey = Crypt32().CertComparePublicKeyInfo(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                                            &cert->pCert->pCertInfo->SubjectPublicKeyInfo,
                                                            &pinned.get()->pCertInfo->SubjectPublicKeyInfo);
    return sameKey ? SignatureCheck::Valid : SignatureCheck::ForeignSigner;
}
