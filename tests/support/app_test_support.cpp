#include "app_test_support.h"

#include "build_settings.h"
#include "core/journal_text.h"
#include "ui/error_report.h"

namespace {
// The tests' processes report errors as the program does, whose entry point sets this caption first.
const bool kReportCaptionSet = (SetErrorReportCaption(kApplicationTitle), true);
} // namespace

std::vector<std::string> JournalEvents(const std::string& appDir) {
    std::string text = ReadFileBytes(appDir + "journal.txt");
    std::vector<std::string> events;
    if (text.empty())
        return events;
    if (!text.starts_with(kJournalMark))
        return {"<bad line> no mark: " + text.substr(0, 40)};
    text.erase(0, kJournalMark.size());
    const size_t stamp = JournalStamp(LocalTime{}).size();
    for (size_t start = 0, end; start < text.size(); start = end + 2) {
        end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.size() <= stamp || !ParseJournalStamp(line.substr(0, stamp)) || line[stamp] != ' ')
            events.push_back("<bad line> " + line);
        else
            events.push_back(line.substr(stamp + 1));
    }
    return events;
}

AppSettings TestSettings(const std::string& appDir, const std::string& updateBaseUrl) {
    AppSettings s;
    s.update.appDir = appDir;
    s.update.exePath = appDir + "Telemaintenance.exe";
    s.update.baseUrl = updateBaseUrl;
    // The build's own loopback address: each Windows test layer has its own, and under Wine a connection
    // of the other layer's to the same address would count as this one's server's.
    s.supportHost = build_settings::kSupportHost;
    s.vendorSiteUrl = "http://127.0.0.1:9/";
    return s;
}
