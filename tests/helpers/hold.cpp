// Holds something for the end-to-end tests as another program would, for a number of seconds:
//
//   hold.exe PATH SECONDS MARKER   the file PATH open without delete sharing, as a virus scanner holds a
//                                  file it reads: it can be neither renamed nor deleted meanwhile
//   hold.exe claim SECONDS MARKER  the program's single-instance claim, with no window of the program
//
// Once it holds, it creates the file MARKER (outside the folder under test), so that the test starts
// what it means to block only then. Exit status 2 when it cannot take hold.
//
//   hold.exe write PATH            writes a byte over the start of the file PATH, as another program that
//                                  changes a file would, sharing everything: exit status 0 when the byte is
//                                  written, else the system's error code (32: a sharing violation)
#include <windows.h>

#include <cwchar>
#include <string>

#include "win/unique_handle.h"

namespace {
int Overwrite(const wchar_t* path) {
    const UniqueFile file(CreateFileW(path, GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
    DWORD written = 0;
    if (!file || !WriteFile(file.get(), "X", 1, &written, nullptr))
        return static_cast<int>(GetLastError());
    return written == 1 ? 0 : 1;
}
} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wstring(argv[1]) == L"write")
        return Overwrite(argv[2]);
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
