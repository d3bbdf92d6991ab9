// COM on the calling thread, as a single-threaded apartment, for as long as the object lives. Throws
// AppError when ole32 cannot be loaded (win/system_libraries.h).
#pragma once
#include "win/system_libraries.h"

class ComApartment {
public:
    ComApartment()
        : result_(Ole32().CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComApartment() {
        if (SUCCEEDED(result_))
            Ole32().CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HRESULT result_;
};

// COM on the calling thread from the first call until the program ends, for the shell, which wants it on
// the thread that calls it. Only the window's thread calls the shell, so the first call is made there.
inline void StartComUntilExit() {
    static const ComApartment com;
}
