// Holds something for the end-to-end tests as another program would, for a number of seconds:
//
//   hold.exe PATH SECONDS MARKER   the file PATH open without delete sharing, as a virus scanner holds a
//                                  file it reads: it can be neither renamed nor deleted meanwhile
//   hold.exe claim SECONDS MARKER  the program's single-instance claim, with no window of the program
//
// Once it holds, it creates the file MARKER (outside the folder under test), so that the test starts
// what it means to block only then. Exit status 2 when it cannot take hold.
#include <windows.h>

#include <cwchar>
#include <string>

#include "win/unique_handle.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 4)
        return 2;
    const std::wstring what = argv[1];
    const DWORD seconds = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
    UniqueHandle claim;
    UniqueFile file;
    if (what == L"claim") {
        claim.reset(CreateMutexW(nullptr, FALSE, L"Local\\Telemaintenance.SingleInstance"));
        if (!claim || GetLastError() == ERROR_ALREADY_EXISTS)
            return 2;
    } else {
        file.reset(CreateFileW(what.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr));
        if (!file)
            return 2;
    }
    const UniqueFile marker(CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!marker)
        return 2;
    Sleep(seconds * 1000);
    return 0;
}
