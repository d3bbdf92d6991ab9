/*
 * Combines build constants with the running executable's location; limits and timeouts keep the
 * defaults their members are declared with.
 */
#include "app/app_settings.h"

#include "build_settings.h"
#include "core/app_dir.h"
#include "win/app_paths.h"

// The order matters: exePath must be filled before appDir is cut from it.
AppSettings AppSettings::BuiltIn() {
    AppSettings s;
    s.update.exePath = ExecutablePath();
    s.update.appDir = DirectoryPart(s.update.exePath);
    s.update.baseUrl = build_settings::kUpdateBaseUrl;
    s.update.vendorCertPem = build_settings::kVendorCertPem;
    s.supportHost = build_settings::kSupportHost;
    s.vendorSiteUrl = build_settings::kVendorSiteUrl;
    return s;
}
