// The authenticity check on real signed files (made at build time with osslsigncode, see
// tests/fixtures/make_signing_samples.py), verified by Wine's WinTrust.
#include <gtest/gtest.h>

#include <windows.h>

#include <softpub.h>
#include <wintrust.h>

#include <vector>

#include "core/utf.h"
#include "test_support.h"
#include "update/authenticode.h"
#include "win/system_libraries.h"
#include "win/trust_handles.h"
#include "win/unique_handle.h"

namespace {
std::string Sample(const std::string& name) {
    return BuildDirectory() + "signing\\" + name;
}

// The sample opened as the update holds it (others may read, no one may write), then verified. One that
// cannot be opened goes as no handle, and WinTrust finds nothing at its path either.
SignatureCheck CheckSample(const std::string& name, const std::string& pinned) {
    const UniqueFile file(CreateFileW(Widen(Sample(name)).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    return CheckSignature(file.get(), Sample(name), pinned);
}

// The certificate of a PEM file among the samples, as a signer that verification validated.
UniqueCertContext SampleCertificate(const std::string& name) {
    const std::string pem = ReadFileBytes(Sample(name));
    DWORD size = 0;
    Crypt32().CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                                   nullptr, &size, nullptr, nullptr);
    std::vector<BYTE> der(size);
    if (!Crypt32().CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()),
                                        CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr))
        return {};
    return UniqueCertContext(
        Crypt32().CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, der.data(), size));
}

TEST(CheckSignature, OnlyTheVendorsKeyOverAnIntactFilePasses) {
    const std::string pinned = ReadFileBytes(Sample("vendor_cert.pem"));
    ASSERT_NE(pinned.find("BEGIN CERTIFICATE"), std::string::npos);
    const struct {
        const char* file;
        SignatureCheck expected;
    } cases[] = {
        {"signed.exe", SignatureCheck::Valid},
        {"renewed.exe", SignatureCheck::Valid}, // a new certificate on the same key
        {"tampered.exe", SignatureCheck::Invalid},
        {"bad_signature.exe", SignatureCheck::Invalid},
        {"unsigned.exe", SignatureCheck::NotSigned},
        {"foreign.exe", SignatureCheck::ForeignSigner}, // same subject name, another key
        {"rotated.exe", SignatureCheck::ForeignSigner}, // the next key, not pinned yet
        {"no-such-file.exe", SignatureCheck::Invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(CheckSample(c.file, pinned), c.expected);
    }
}

// Through an open file, what it reads is what is verified; the path only names it.
TEST(CheckSignature, AnOpenFileIsVerifiedByWhatItReads) {
    const std::string pinned = ReadFileBytes(Sample("vendor_cert.pem"));
    const struct {
        const char* opened;
        const char* named;
        SignatureCheck expected;
    } cases[] = {
        {"signed.exe", "signed.exe", SignatureCheck::Valid},
        {"signed.exe", "tampered.exe", SignatureCheck::Valid},
        {"tampered.exe", "signed.exe", SignatureCheck::Invalid},
        {"unsigned.exe", "signed.exe", SignatureCheck::NotSigned},
        {"foreign.exe", "signed.exe", SignatureCheck::ForeignSigner},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.opened) + " named " + c.named);
        // Opened as the update holds it: others may read, no one may write.
        const UniqueFile file(CreateFileW(Widen(Sample(c.opened)).c_str(),
                                          GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(file);
        EXPECT_EQ(CheckSignature(file.get(), Sample(c.named), pinned), c.expected);
    }
}

TEST(CheckSignature, ThePinDecidesNotTheFile) {
    // The vendor's own file fails against another pin, and against a pin that cannot be read.
    EXPECT_EQ(CheckSample("signed.exe", ReadFileBytes(Sample("foreign_cert.pem"))),
              SignatureCheck::ForeignSigner);
    EXPECT_EQ(CheckSample("foreign.exe", ReadFileBytes(Sample("foreign_cert.pem"))), SignatureCheck::Valid);
    EXPECT_EQ(CheckSample("signed.exe", ""), SignatureCheck::ForeignSigner);
    EXPECT_EQ(CheckSample("signed.exe", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"),
              SignatureCheck::ForeignSigner);
}

// A key rotation: the program pins the old key and the new one, and takes a file signed by either.
TEST(CheckSignature, EveryPinnedKeySigns) {
    const std::string both = ReadFileBytes(Sample("pinned_both.pem"));
    const struct {
        const char* file;
        SignatureCheck expected;
    } cases[] = {
        {"signed.exe", SignatureCheck::Valid},
        {"renewed.exe", SignatureCheck::Valid},
        {"rotated.exe", SignatureCheck::Valid},
        {"foreign.exe", SignatureCheck::ForeignSigner}, // a third key
        {"tampered.exe", SignatureCheck::Invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(CheckSample(c.file, both), c.expected);
    }
    // A block that cannot be read does not hide the others.
    EXPECT_EQ(
        CheckSample("rotated.exe", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n" + both),
        SignatureCheck::Valid);
}

// Each status WinVerifyTrust may report, Wine's and those it never reports (neither expiry nor a broken
// chain), with a signer of the pinned key and one of a foreign key.
TEST(JudgeSignature, EachStatusOfWinVerifyTrust) {
    const std::string pinned = ReadFileBytes(Sample("vendor_cert.pem"));
    const UniqueCertContext vendor = SampleCertificate("vendor_cert.pem");
    const UniqueCertContext foreign = SampleCertificate("foreign_cert.pem");
    ASSERT_TRUE(vendor && foreign);
    constexpr auto kValid = SignatureCheck::Valid;
    constexpr auto kForeign = SignatureCheck::ForeignSigner;
    constexpr auto kInvalid = SignatureCheck::Invalid;
    constexpr auto kNotSigned = SignatureCheck::NotSigned;
    const struct {
        const char* name;
        HRESULT status;
        SignatureCheck vendorsFile; // the signer has the pinned key
        SignatureCheck foreignFile; // the signer has another key
    } cases[] = {
        // The key decides.
        {"success", S_OK, kValid, kForeign},
        {"CERT_E_UNTRUSTEDROOT", CERT_E_UNTRUSTEDROOT, kValid, kForeign},
        {"CERT_E_UNTRUSTEDTESTROOT", CERT_E_UNTRUSTEDTESTROOT, kValid, kForeign},
        {"CERT_E_UNTRUSTEDCA", CERT_E_UNTRUSTEDCA, kValid, kForeign},
        {"CERT_E_CHAINING", CERT_E_CHAINING, kValid, kForeign},
        {"CERT_E_EXPIRED", CERT_E_EXPIRED, kValid, kForeign},
        {"CERT_E_VALIDITYPERIODNESTING", CERT_E_VALIDITYPERIODNESTING, kValid, kForeign},
        // Always refused.
        {"TRUST_E_NOSIGNATURE", TRUST_E_NOSIGNATURE, kNotSigned, kNotSigned},
        {"TRUST_E_SUBJECT_FORM_UNKNOWN", TRUST_E_SUBJECT_FORM_UNKNOWN, kNotSigned, kNotSigned},
        {"TRUST_E_BAD_DIGEST", TRUST_E_BAD_DIGEST, kInvalid, kInvalid},
        {"TRUST_E_CERT_SIGNATURE", TRUST_E_CERT_SIGNATURE, kInvalid, kInvalid},
        {"CERT_E_ISSUERCHAINING", CERT_E_ISSUERCHAINING, kInvalid, kInvalid},
        {"TRUST_E_TIME_STAMP", TRUST_E_TIME_STAMP, kInvalid, kInvalid},
        {"CERT_E_REVOKED", CERT_E_REVOKED, kInvalid, kInvalid},
        {"TRUST_E_EXPLICIT_DISTRUST", TRUST_E_EXPLICIT_DISTRUST, kInvalid, kInvalid},
        {"CERT_E_PURPOSE", CERT_E_PURPOSE, kInvalid, kInvalid},
        {"CERT_E_WRONG_USAGE", CERT_E_WRONG_USAGE, kInvalid, kInvalid},
        {"TRUST_E_NO_SIGNER_CERT", TRUST_E_NO_SIGNER_CERT, kInvalid, kInvalid},
        {"TRUST_E_FAIL", TRUST_E_FAIL, kInvalid, kInvalid},
        {"CRYPT_E_SECURITY_SETTINGS", CRYPT_E_SECURITY_SETTINGS, kInvalid, kInvalid},
        {"E_FAIL", E_FAIL, kInvalid, kInvalid},
        {"unknown", static_cast<HRESULT>(0x80FF1234), kInvalid, kInvalid},
        {"unknown success code", static_cast<HRESULT>(1), kInvalid, kInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JudgeSignature(c.status, vendor.get(), pinned), c.vendorsFile);
        EXPECT_EQ(JudgeSignature(c.status, foreign.get(), pinned), c.foreignFile);
    }
    // A status that lets the key decide does not make a file without a validated signer pass.
    for (const HRESULT status : {S_OK, CERT_E_EXPIRED})
        EXPECT_EQ(JudgeSignature(status, nullptr, pinned), kInvalid) << status;
}
} // namespace
