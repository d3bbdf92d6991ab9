// Owning wrappers for the certificate and WinTrust objects of the authenticity check.
#pragma once
#include <windows.h>

#include <wincrypt.h>
#include <wintrust.h>

#include "win/system_libraries.h"
#include "win/unique_handle.h"

namespace trust_handles_detail {
// Only a context that crypt32 made is ever freed, so the library is loaded by then.
inline void FreeCertificateFn(PCCERT_CONTEXT c) {
    Crypt32().CertFreeCertificateContext(c);
}
} // namespace trust_handles_detail

using UniqueCertContext =
    UniqueAny<PCCERT_CONTEXT, EmptyIs<PCCERT_CONTEXT, nullptr>, trust_handles_detail::FreeCertificateFn>;

// The state of a WinVerifyTrust verification (WTD_STATEACTION_VERIFY), closed when the scope ends
// whatever the outcome: WinTrust otherwise keeps the file's catalog and signer data. Made after a
// verification, so wintrust is loaded by then.
class WinTrustState {
public:
    WinTrustState(WINTRUST_DATA& data, const GUID& action) : data_(data), action_(action) {}
    ~WinTrustState() {
        data_.dwStateAction = WTD_STATEACTION_CLOSE;
        WinTrust().WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action_, &data_);
    }
    WinTrustState(const WinTrustState&) = delete;
    WinTrustState& operator=(const WinTrustState&) = delete;

private:
    WINTRUST_DATA& data_;
    GUID action_;
};
