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
