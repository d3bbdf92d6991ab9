// Copies of the stand-in server program (tests/helpers/winvnc_standin.cpp) started by a test, for the tests
// of process control and of the maintenance channel.
#pragma once
#include <windows.h>

#include <stdexcept>
#include <string>

#include "core/utf.h"
#include "maintenance/process_control.h"
#include "maintenance/server_process.h"
#include "test_support.h"
#include "win/unique_handle.h"

inline std::string StandInExe() {
    return BuildDirectory() + "winvnc_standin.exe";
}
inline std::string RecordOf(const std::string& exe) {
    return ReadFileBytes(exe + ".cmdline");
}
// How it started: its current folder, a line break, then "job" or "no job". Written before RecordOf's.
inline std::string StartupOf(const std::string& exe) {
    return ReadFileBytes(exe + ".startup");
}

// In place of CreateProcessW: Windows' answer for a server whose manifest asks for elevation, which Wine
// never gives (it elevates such a program by itself). A WINAPI function rather than a lambda: on i686 only
// it has CreateProcessW's calling convention.
inline BOOL WINAPI AsksForElevation(LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                                    DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION) {
    SetLastError(kErrorElevationRequired);
    return FALSE;
}

inline bool ServerGone() {
    return WaitUntil([] { return !IsProcessRunning("winvnc.exe"); });
}

// A copy of the stand-in started by the test as `name` in `dir`; ended at the end through the handle
// kept from its creation, whatever became of it.
class StandIn {
public:
    StandIn(const TempDir& dir, const std::string& name, const std::string& parameters = "") {
        const std::string exe = dir.File(name);
        if (!CopyFileTo(StandInExe(), exe))
            throw std::runtime_error("cannot copy the stand-in to " + exe);
        std::wstring commandLine = Widen("\"" + exe + "\"" + parameters);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                            &pi))
            throw std::runtime_error("cannot start " + exe);
        UniqueHandle(pi.hThread).reset();
        process_.reset(pi.hProcess);
        if (!WaitUntil([&] { return !RecordOf(exe).empty() || Ended(); }))
            throw std::runtime_error(exe + " wrote no record");
    }
    ~StandIn() {
        TerminateProcess(process_.get(), 0);
        WaitForSingleObject(process_.get(), 5000);
    }
    bool Ended(DWORD waitMs = 0) const {
        return WaitForSingleObject(process_.get(), waitMs) == WAIT_OBJECT_0;
    }
    HANDLE Handle() const { return process_.get(); }
    DWORD Pid() const { return GetProcessId(process_.get()); }
    DWORD ExitCode() const {
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(process_.get(), &code);
        return code;
    }

private:
    UniqueHandle process_;
};
