#include "report_caption.h"

#include "core/utf.h"
#include "ui/error_report.h"

std::wstring ReportCaption() {
    static constexpr char kCaption[] = "Télémaintenance (tests)";
    static const bool set = (SetErrorReportCaption(kCaption), true);
    static_cast<void>(set);
    return Widen(kCaption);
}
