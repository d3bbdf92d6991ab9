// The functions the program takes from Windows libraries that it loads itself (win/system_dll.h),
// one table per library, loaded on the first call of its accessor and kept until the program ends.
// An accessor throws AppError, in French and naming the library, when the library or one of its
// functions cannot be had; a later call tries again.
#pragma once
#include <windows.h>

#include <winsock2.h>

#include <bcrypt.h>
#include <commctrl.h>
#include <iphlpapi.h>
#include <objbase.h>
#include <oleacc.h>
#include <shellapi.h>
#include <wincrypt.h>
#include <wintrust.h>

// COM, which the shell wants on the thread that calls it (win/com_apartment.h).
struct Ole32Functions {
    decltype(&::CoInitializeEx) CoInitializeEx;
    decltype(&::CoUninitialize) CoUninitialize;
};
const Ole32Functions& Ole32();

// The shell, to open the vendor's site and to start the remote-control server: the extended call, which
// gives the process it started and the system's reason when it started none. Loaded with the first
// use rather than at start-up, which it would slow down. Called only through RunThroughShell
// (win/shell_launch.h), which starts COM first, as the shell wants.
struct Shell32Functions {
    decltype(&::ShellExecuteExW) ShellExecuteExW;
};
const Shell32Functions& Shell32();

// Common controls, for the tooltip of a message line too long to show whole. Loaded by name rather than
// by full path: the manifest has the system take version 6 from its side-by-side store, and the search
// never reaches the program's folder once RestrictDllSearchToSystemDirectory has run.
struct Comctl32Functions {
    decltype(&::InitCommonControlsEx) InitCommonControlsEx;
};
const Comctl32Functions& Comctl32();

// The random source, for the maintenance code (the code dialog).
struct BCryptFunctions {
    decltype(&::BCryptGenRandom) BCryptGenRandom;
};
const BCryptFunctions& BCrypt();

// Certificates, for the update's signer (F6).
struct Crypt32Functions {
    decltype(&::CryptStringToBinaryA) CryptStringToBinaryA;
    decltype(&::CertCreateCertificateContext) CertCreateCertificateContext;
    decltype(&::CertFreeCertificateContext) CertFreeCertificateContext;
    decltype(&::CertComparePublicKeyInfo) CertComparePublicKeyInfo;
};
const Crypt32Functions& Crypt32();

// Authenticode, for the update's signature (F6).
struct WinTrustFunctions {
    decltype(&::WinVerifyTrust) WinVerifyTrust;
    decltype(&::WTHelperProvDataFromStateData) WTHelperProvDataFromStateData;
    decltype(&::WTHelperGetProvSignerFromChain) WTHelperGetProvSignerFromChain;
    decltype(&::WTHelperGetProvCertFromChain) WTHelperGetProvCertFromChain;
};
const WinTrustFunctions& WinTrust();

// Accessibility, for screen readers: the answer to a client that asks a label what it is (WM_GETOBJECT),
// and the system's own object for a window, which answers what the label does not say itself. Loaded when
// a client first asks, never at start-up. The caller starts COM on its thread first (StartComUntilExit,
// win/com_apartment.h), since the answer is an object that the client calls from its own process.
// The texts handed to the client are made by oleaut32, which the client frees.
struct OleaccFunctions {
    decltype(&::LresultFromObject) LresultFromObject;
    decltype(&::CreateStdAccessibleObject) CreateStdAccessibleObject;
    decltype(&::SysAllocStringLen) SysAllocStringLen;
};
const OleaccFunctions& Oleacc();

// The system's table of TCP connections, to see the remote-control server's connection to the support
// server. Loaded when a channel first opens.
struct IpHlpApiFunctions {
    decltype(&::GetExtendedTcpTable) GetExtendedTcpTable;
};
const IpHlpApiFunctions& IpHlpApi();
