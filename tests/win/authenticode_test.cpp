// The authenticity check on real signed files (made at build time with osslsigncode, see
// tests/fixtures/make_signing_samples.py), verified by Wine's WinTrust.
#include <gtest/gtest.h>

#include "test_support.h"
#include "update/authenticode.h"

namespace {
std::string Sample(const std::string& name) {
    return BuildDirectory() + "signing\\" + name;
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
        {"no-such-file.exe", SignatureCheck::Invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(CheckSignature(Sample(c.file), pinned), c.expected);
    }
}

TEST(CheckSignature, ThePinDecidesNotTheFile) {
    // The vendor's own file fails against another pin, and against a pin that cannot be read.
    EXPECT_EQ(CheckSignature(Sample("signed.exe"), ReadFileBytes(Sample("foreign_cert.pem"))),
              SignatureCheck::ForeignSigner);
    EXPECT_EQ(CheckSignature(Sample("foreign.exe"), ReadFileBytes(Sample("foreign_cert.pem"))),
              SignatureCheck::Valid);
    EXPECT_EQ(CheckSignature(Sample("signed.exe"), ""), SignatureCheck::ForeignSigner);
    EXPECT_EQ(CheckSignature(Sample("signed.exe"),
                             "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"),
              SignatureCheck::ForeignSigner);
}
} // namespace
