// Helpers of the app layer's tests: the main window's settings.
#pragma once
#include <string>
#include <vector>

#include "app/lance_maintenance.h"
#include "test_support.h"

// Settings for a main window living in `appDir` (with its trailing backslash): loopback addresses on
// the discard port, so nothing answers unless a test names its own server, and the build's support
// address.
// The events of the journal in `appDir`, in order, each line's stamp checked and cut off; a line that is
// not a stamped event (or a journal without its mark) shows as "<bad line> ..." so that a test names it.
std::vector<std::string> JournalEvents(const std::string& appDir);

AppSettings TestSettings(const std::string& appDir,
                         const std::string& updateBaseUrl = "http://127.0.0.1:9/maint/");
