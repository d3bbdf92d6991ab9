#include "ui/error_report.h"

#include <windows.h>

#include <string>

#include "core/error_text.h"
#include "core/utf.h"

namespace {
std::wstring& Caption() {
    static std::wstring caption;
    return caption;
}
} // namespace

void SetErrorReportCaption(std::string_view captionUtf8) {
    Caption() = Widen(captionUtf8);
}

void ReportError(std::string_view message) {
    const std::wstring text = Widen(ErrorReportText(std::string(message)));
    // Owned by the active window, so that the report is modal to the window whose handler failed.
    MessageBoxW(GetActiveWindow(), text.c_str(), Caption().c_str(), MB_ICONSTOP | MB_OK);
}

void ReportCurrentException() noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        ReportError(e.what());
    } catch (...) {
        ReportError("Erreur inconnue");
    }
}
