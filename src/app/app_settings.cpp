#include "app/app_settings.h"

#include "build_settings.h"
#include "core/app_dir.h"
#include "win/app_paths.h"

AppSettings AppSettings::BuiltIn() {
    AppSettings s;
    s.exePath = ExecutablePath();
    s.appDir = DirectoryPart(s.exePath);
    s.updateBaseUrl = build_settings::kUpdateBaseUrl;
    s.supportHost = build_settings::kSupportHost;
    s.vendorSiteUrl = build_settings::kVendorSiteUrl;
    s.vendorCertPem = build_settings::kVendorCertPem;
    return s;
}
