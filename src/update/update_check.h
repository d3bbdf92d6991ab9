// The update check (F6) as a sequence that needs no window: it fetches the server's version file,
// compares it with the installed version, fetches the new executable, checks its signature and its
// version, installs it and records its version. The caller shows the outcome and, once an update is
// installed, ends the program.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/errors.h"
#include "update/wait.h"

class HttpClient;

// Where the check looks and what it installs.
struct UpdatePlace {
    std::string appDir;        // with its trailing separator: the downloads and maint.ini lie here
    std::string exePath;       // the executable an update replaces
    std::string baseUrl;       // ends with "/maint/"
    std::string localVersion;  // what maint.ini held at start-up
    std::string vendorCertPem; // the certificates whose keys may sign an update
    uint64_t maxVersionFileBytes = 0;
    uint64_t maxUpdateBytes = 0;
    uint64_t checkSeconds = 0; // the longest the whole check may take
    // The lowest version installed (TELEMAINT_MIN_UPDATE_VERSION); empty: any other version, a lower one
    // too, as the vendor's way back from a bad release.
    std::string lowestVersion;
};

// The names of the downloads in the application directory.
inline constexpr char kVersionDownloadName[] = "maintUpd.ini";
inline constexpr char kUpdateFileName[] = "UpdMaint.par";

struct UpdateOutcome {
    enum class Kind {
        UpToDate,  // nothing to fetch: `shown` is kUpToDate
        Failed,    // `shown` says why, the detail gives the whole account; nothing of the download stays
        Installed, // the new executable is in place; `shown` is empty, or kVersionNotRecorded and why
        Ended,     // the program began to quit during a transfer: nothing is to be shown
    };
    Kind kind = Kind::Failed;
    FailureText shown;
    std::string remoteVersion; // the version the server announced, empty when none came
    std::string updateFile;    // the downloaded executable's path, empty when none came
};

// Shows a line of progress.
using UpdateProgress = std::function<void(const std::string& line)>;

// Runs the whole check through `client`, made here at the first check (with `wait`) and kept for the
// next ones. The steps' lines of progress go to `progress`; the outcome says how it ended. A failure to
// make the client, a transfer, an authenticity or version check, an installation or anything unexpected
// ends in a Failed outcome; never throws. Transfers and the pauses on locked files wait with `wait` (the
// window's pump, in the program: update/wait.h); once it reports Quit, the check stops where it stands
// (Ended during a transfer).
UpdateOutcome RunUpdateCheck(std::unique_ptr<HttpClient>& client, const UpdatePlace& place, const Wait& wait,
                             const UpdateProgress& progress);

// The two downloads, each also usable alone. Each gives what failed ("Erreur : <status> <reason>", or a
// download's line with its detail), the file deleted; only TransferAborted is thrown on.
// DownloadVersionFile fetches maint.ini into the application directory as maintUpd.ini and reads the
// version it announces into `remoteVersion` (empty for "VERSION="); a file that cannot be read back, or that
// holds no GLOBAL/VERSION key at all, is the failure kVersionFileUnreadable, the file kept.
[[nodiscard]] Failure DownloadVersionFile(HttpClient& client, const UpdatePlace& place,
                                          std::string& remoteVersion);
// DownloadUpdate fetches the new executable as UpdMaint.par and gives its path in `updateFile`, emptied
// first.
[[nodiscard]] Failure DownloadUpdate(HttpClient& client, const UpdatePlace& place, std::string& updateFile);
