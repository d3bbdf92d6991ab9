#include "app_test_support.h"

#include "ui/error_report.h"

namespace {
// The tests' processes report errors as the program does, whose entry point sets this caption first.
const bool kReportCaptionSet = (SetErrorReportCaption(kApplicationTitle), true);
} // namespace

AppSettings TestSettings(const std::string& appDir, const std::string& updateBaseUrl) {
    AppSettings s;
    s.appDir = appDir;
    s.exePath = appDir + "Telemaintenance.exe";
    s.updateBaseUrl = updateBaseUrl;
    s.supportHost = "127.0.0.1";
    s.vendorSiteUrl = "http://127.0.0.1:9/";
    return s;
}
