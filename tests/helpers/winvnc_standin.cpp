// Stand-in for the remote-control server winvnc.exe, for tests and demonstrations. It writes how it started
// to "<own file name>.startup" beside itself (its current folder, then "job" or "no job": whether it was in a
// job as it began to run), then its command line, exactly as its process received it, in UTF-8 to "<own file
// name>.cmdline", and runs until it is ended.
//
// With "-connect HOST:PORT" on its command line, as the program gives it, it connects out to that
// address as the real server does with -autoreconnect: again every two seconds while it cannot, and
// again after the connection drops; it holds the connection open, reading what comes, until the other
// side closes it.
//
// Its flags come from its command line and from a file "<own file name>.mode" beside it, where a test
// puts them when the program, not the test, starts it:
//   -unendable  first takes the right to end it away from everyone, as a server started under another
//               account would be to this program; whoever started it keeps the handle it got at creation
//               and ends it through that, and a file "<own file name>.stop" beside it ends it too, as its
//               own account could;
//   -noconnect  connects nowhere, whatever its command line says;
//   -exit:N     ends by itself after N seconds, with exit code 3, as a server that crashes.
#include "win/winsock_library.h"

#include <windows.h>
#include <aclapi.h>

#include <string>

#include "core/utf.h"
#include "win/app_paths.h"
#include "win/unique_handle.h"

namespace {
bool DenyTerminationToEveryone() {
    // An empty access list grants nothing to anyone.
    ACL acl;
    if (!InitializeAcl(&acl, sizeof acl, ACL_REVISION))
        return false;
    return SetSecurityInfo(GetCurrentProcess(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                           &acl, nullptr) == ERROR_SUCCESS;
}

// Written to a temporary name first, so that a reader never sees half a record.
bool WriteRecord(const std::string& record, const std::string& bytes) {
    const std::string partial = record + ".part";
    {
        UniqueFile f(
            CreateFileW(Widen(partial).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD written = 0;
        if (!f || !WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
            return false;
    }
    return MoveFileExW(Widen(partial).c_str(), Widen(record).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

std::string ReadSmallFile(const std::string& path) {
    UniqueFile f(
        CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    char buffer[512];
    DWORD read = 0;
    if (!f || !ReadFile(f.get(), buffer, sizeof buffer, &read, nullptr))
        return {};
    return std::string(buffer, read);
}

// The text after `flag` up to the next blank; empty when the flag is not there.
std::string FlagValue(const std::string& flags, const std::string& flag) {
    const size_t at = flags.find(flag);
    if (at == std::string::npos)
        return {};
    const size_t from = at + flag.size();
    return flags.substr(from, flags.find_first_of(" \r\n", from) - from);
}

DWORD WINAPI EndWhenAsked(void* self) {
    const std::wstring stop = Widen(*static_cast<const std::string*>(self) + ".stop");
    while (GetFileAttributesW(stop.c_str()) == INVALID_FILE_ATTRIBUTES)
        Sleep(100);
    ExitProcess(0);
}

DWORD WINAPI EndLater(void* seconds) {
    Sleep(static_cast<DWORD>(reinterpret_cast<UINT_PTR>(seconds)) * 1000);
    ExitProcess(3);
}

// Connects to host:port, holds the connection until it drops, and starts again, for ever.
void KeepConnected(const std::string& address) {
    const size_t colon = address.rfind(':');
    if (colon == std::string::npos)
        return;
    const std::string host = address.substr(0, colon);
    const std::string port = address.substr(colon + 1);
    const auto& ws = Winsock();
    WSADATA data;
    if (ws.WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return;
    for (;; Sleep(2000)) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (ws.getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0)
            continue;
        const SOCKET s = ws.socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s != INVALID_SOCKET && ws.connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0) {
            char buffer[256];
            while (ws.recv(s, buffer, sizeof buffer, 0) > 0) {
            }
        }
        if (s != INVALID_SOCKET)
            ws.closesocket(s);
        ws.freeaddrinfo(found);
    }
}

std::string StartupRecord() {
    BOOL inJob = FALSE;
    IsProcessInJob(GetCurrentProcess(), nullptr, &inJob);
    std::wstring folder(MAX_PATH, L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    return Narrow(folder) + "\n" + (inJob ? "job" : "no job");
}
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const std::string startup = StartupRecord(); // before anything else it does
    const std::wstring commandLine = GetCommandLineW();
    std::string self;
    try {
        self = ExecutablePath();
    } catch (const std::exception&) {
        return 1;
    }
    const std::string flags = Narrow(commandLine) + " " + ReadSmallFile(self + ".mode");
    const bool unendable = flags.find(" -unendable") != std::string::npos;
    if (unendable && !DenyTerminationToEveryone())
        return 2;
    if (!WriteRecord(self + ".startup", startup) || !WriteRecord(self + ".cmdline", Narrow(commandLine)))
        return 1;
    if (unendable)
        UniqueHandle(CreateThread(nullptr, 0, EndWhenAsked, &self, 0, nullptr)).reset();
    if (const std::string seconds = FlagValue(flags, " -exit:"); !seconds.empty()) {
        const UniqueHandle ending(
            CreateThread(nullptr, 0, EndLater,
                         reinterpret_cast<void*>(static_cast<UINT_PTR>(std::stoul(seconds))), 0, nullptr));
    }
    if (flags.find(" -noconnect") == std::string::npos)
        KeepConnected(FlagValue(flags, " -connect "));
    Sleep(INFINITE);
    return 0;
}
