#include "ui/error_report.h"

#include <windows.h>

#include <string>

#include "app/app_settings.h"
#include "core/error_text.h"
#include "core/utf.h"

void ReportError(std::string_view message) {
    const std::wstring text = Widen(ErrorReportText(std::string(message)));
    // Owned by the active window, so that the report is modal to the window whose handler failed.
    MessageBoxW(GetActiveWindow(), text.c_str(), Widen(kApplicationTitle).c_str(), MB_ICONSTOP | MB_OK);
}
