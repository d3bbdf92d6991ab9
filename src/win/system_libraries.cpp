/*
 * Each accessor builds its table of function pointers on its first call, inside the initialiser of
 * a function-local static, and later calls return that same table. C++ lets one thread run the
 * initialiser while others wait, so no lock is needed here. When a load or a lookup throws, the
 * static stays unset and the next call runs the initialiser again.
 */
#include "win/system_libraries.h"

#include "win/system_dll.h"

const Ole32Functions& Ole32() {
    static const Ole32Functions functions = [] {
        // Static apart from the table: if a lookup below throws, the library already loaded is
        // kept and the next call repeats the lookups only.
        static const SystemDll dll("ole32.dll");
        Ole32Functions f{};
        dll.Get(f.CoInitializeEx, "CoInitializeEx");
        dll.Get(f.CoUninitialize, "CoUninitialize");
        return f;
    }();
    return functions;
}

const Shell32Functions& Shell32() {
    static const Shell32Functions functions = [] {
        static const SystemDll dll("shell32.dll");
        Shell32Functions f{};
        dll.Get(f.ShellExecuteExW, "ShellExecuteExW");
        return f;
    }();
    return functions;
}

const Comctl32Functions& Comctl32() {
    static const Comctl32Functions functions = [] {
        static const SystemDll dll = SystemDll::SideBySide("comctl32.dll");
        Comctl32Functions f{};
        dll.Get(f.InitCommonControlsEx, "InitCommonControlsEx");
        return f;
    }();
    return functions;
}

const BCryptFunctions& BCrypt() {
    static const BCryptFunctions functions = [] {
        static const SystemDll dll("bcrypt.dll");
        BCryptFunctions f{};
        dll.Get(f.BCryptGenRandom, "BCryptGenRandom");
        return f;
    }();
    return functions;
}

const Crypt32Functions& Crypt32() {
    static const Crypt32Functions functions = [] {
        static const SystemDll dll("crypt32.dll");
        Crypt32Functions f{};
        dll.Get(f.CryptStringToBinaryA, "CryptStringToBinaryA");
        dll.Get(f.CertCreateCertificateContext, "CertCreateCertificateContext");
        dll.Get(f.CertFreeCertificateContext, "CertFreeCertificateContext");
        dll.Get(f.CertComparePublicKeyInfo, "CertComparePublicKeyInfo");
        return f;
    }();
    return functions;
}

const WinTrustFunctions& WinTrust() {
    static const WinTrustFunctions functions = [] {
        static const SystemDll dll("wintrust.dll");
        WinTrustFunctions f{};
        dll.Get(f.WinVerifyTrust, "WinVerifyTrust");
        // The helpers go from the state data of a WinVerifyTrust call to its provider data, then
        // to a signer, then to a certificate, and serve only while that state is open.
        dll.Get(f.WTHelperProvDataFromStateData, "WTHelperProvDataFromStateData");
        dll.Get(f.WTHelperGetProvSignerFromChain, "WTHelperGetProvSignerFromChain");
        dll.Get(f.WTHelperGetProvCertFromChain, "WTHelperGetProvCertFromChain");
        return f;
    }();
    return functions;
}

const OleaccFunctions& Oleacc() {
    static const OleaccFunctions functions = [] {
        // Two libraries fill one table: if oleaut32 cannot be loaded, the caller gets no table,
        // but oleacc stays loaded and the next call resumes at oleaut32.
        static const SystemDll oleacc("oleacc.dll");
        static const SystemDll oleaut32("oleaut32.dll");
        OleaccFunctions f{};
        oleacc.Get(f.LresultFromObject, "LresultFromObject");
        oleacc.Get(f.CreateStdAccessibleObject, "CreateStdAccessibleObject");
        oleaut32.Get(f.SysAllocStringLen, "SysAllocStringLen");
        return f;
    }();
    return functions;
}

const IpHlpApiFunctions& IpHlpApi() {
    static const IpHlpApiFunctions functions = [] {
        static const SystemDll dll("iphlpapi.dll");
        IpHlpApiFunctions f{};
        dll.Get(f.GetExtendedTcpTable, "GetExtendedTcpTable");
        return f;
    }();
    return functions;
}
