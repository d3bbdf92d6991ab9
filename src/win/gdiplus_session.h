// GDI+ started for as long as the session lives.
#pragma once
#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>

#include "core/errors.h"

class GdiplusSession {
public:
    // Throws AppError when GDI+ cannot start.
    GdiplusSession() {
        Gdiplus::GdiplusStartupInput input;
        if (Gdiplus::GdiplusStartup(&token_, &input, nullptr) != Gdiplus::Ok)
            throw AppError("Impossible de démarrer GDI+");
    }
    ~GdiplusSession() { Gdiplus::GdiplusShutdown(token_); }
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;

private:
    ULONG_PTR token_ = 0;
};
