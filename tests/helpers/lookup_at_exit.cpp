// A program that ends while a name lookup of its HTTP client is still under way, as the real one does
// when it is closed during an update check: the lookup cannot be cancelled, so its thread is left behind
// and returns into Winsock while the program runs its exit. Exits 0 when that goes quietly; a crash
// shows in the exit code.
//
// The lookup is held until this program's own last exit step, which runs after every library the
// program loaded for itself would have been released at exit.
#include <winsock2.h>
#include <windows.h>

#include <cstdlib>

#include "update/http_client.h"
#include "win/unique_handle.h"

namespace {
HANDLE lookupHeld = nullptr;     // set: the lookup answers
HANDLE resolverThread = nullptr; // the thread that runs the lookup, once it has begun

// A crash ends the process with the exception's code at once, rather than waiting for a debugger.
LONG WINAPI EndWithTheFault(EXCEPTION_POINTERS* fault) {
    TerminateProcess(GetCurrentProcess(), fault->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Registered before anything loads Winsock, so it runs after whatever exit releases.
void AnswerTheLookup() {
    SetEvent(lookupHeld);
    // The thread goes back into Winsock once the lookup answers; its end, not a crash, is what is waited for.
    if (resolverThread)
        WaitForSingleObject(resolverThread, 10000);
}
} // namespace

int wmain() {
    SetUnhandledExceptionFilter(EndWithTheFault);
    lookupHeld = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!lookupHeld)
        return 2;
    std::atexit(AnswerTheLookup);

    const UniqueFile target(CreateFileW(L"NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    HttpClient client(PlainWait);
    client.SetTimeoutMs(300);
    client.SetResolver([](const std::string&, uint16_t) {
        resolverThread = OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId());
        WaitForSingleObject(lookupHeld, INFINITE);
        return std::vector<sockaddr_in>{};
    });
    try {
        client.Get("http://lookup.invalid/maint/maint.ini", target.get(), 1024);
        return 3; // the lookup answered no one: the transfer cannot have succeeded
    } catch (const HttpError& e) {
        if (e.Status() != 408)
            return 4;
    }
    return 0;
}
