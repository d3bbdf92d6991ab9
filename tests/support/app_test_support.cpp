#include "app_test_support.h"

#include "build_settings.h"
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
    // The build's own loopback address: each Windows test layer has its own, and under Wine a connection
    // of the other layer's to the same address would count as this one's server's.
    s.supportHost = build_settings::kSupportHost;
    s.vendorSiteUrl = "http://127.0.0.1:9/";
    return s;
}
