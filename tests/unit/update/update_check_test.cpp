// The update's sequence with no window, against nginx and the raw server on 127.0.0.1, in a temporary
// application directory: what it fetches, what it refuses and leaves behind, what it installs and
// records, and how each run ends.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "build_settings.h"
#include "core/update_file.h"
#include "core/update_lines.h"
#include "core/version_number.h"
#include "update/download.h"
#include "update/held_update.h"
#include "update/http_client.h"
#include "update/install.h"
#include "update/update_check.h"
#include "message_wait.h"
#include "update_server.h"
#include "win/app_paths.h"
#include "win/unique_handle.h"
#include "win/win32_error.h"

namespace {
using Kind = UpdateOutcome::Kind;

UpdatePlace PlaceOf(const App& app, const std::string& baseUrl) {
    return UpdatePlace{.appDir = app.root,
                       .exePath = app.File("Telemaintenance.exe"),
                       .baseUrl = baseUrl,
                       .localVersion = app.Version(),
                       .vendorCertPem = ReadFileBytes(Sample("vendor_cert.pem")),
                       .maxVersionFileBytes = build_settings::kMaxVersionFileBytes,
                       .maxUpdateBytes = build_settings::kMaxUpdateBytes,
                       .checkSeconds = build_settings::kUpdateCheckSeconds,
                       .lowestVersion = ""}; // no floor, as a build without TELEMAINT_MIN_UPDATE_VERSION
}

// One check with a client of its own; the lines of progress it showed are kept.
struct CheckRun {
    UpdateOutcome outcome;
    std::vector<std::string> progress;
};
CheckRun Check(const UpdatePlace& place) {
    std::unique_ptr<HttpClient> client;
    CheckRun run;
    run.outcome = RunUpdateCheck(client, place, MessageWait,
                                 [&run](const std::string& line) { run.progress.push_back(line); });
    return run;
}

// The old program and its version are as they were, and nothing of the downloaded executable stays.
void ExpectNothingInstalled(const App& app, const std::string& version) {
    EXPECT_EQ(app.Exe(), kInstalledExe);
    EXPECT_EQ(app.Version(), version);
    EXPECT_FALSE(FileExists(app.File("UpdMaint.par")));
    EXPECT_FALSE(FileExists(app.File("Telemaintenance.exe1")));
}

const std::vector<std::string> kCheckedOnly = {update_line::kChecking};
const std::vector<std::string> kCheckedAndFetched = {update_line::kChecking, update_line::kDownloading};

namespace {
// UTF-16 LE after its mark, as Notepad saves "Unicode".
std::string Utf16Le(std::string_view ascii) {
    std::string out = "\xFF\xFE";
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}
} // namespace

TEST(UpdateSequence, OnlyANonEmptyDifferentVersionIsFetched) {
    const struct {
        std::optional<std::string> serverFile; // nothing: none published
        Kind kind;
        const char* shown;
        const char* remoteVersion;
        const char* failedFile = nullptr; // the file whose address the failure's account names
    } cases[] = {
        {"[GLOBAL]\r\nVERSION=1.0a\r\n", Kind::UpToDate, "Version à jour", "1.0a"},
        {"[global]\r\nversion=1.0a\r\n", Kind::UpToDate, "Version à jour", "1.0a"},
        {"\xEF\xBB\xBF[GLOBAL]\r\nVERSION=1.0a\r\n", Kind::UpToDate, "Version à jour", "1.0a"},
        // Left empty by the vendor: nothing is announced.
        {"[GLOBAL]\r\nVERSION=\r\n", Kind::UpToDate, "Version à jour", ""},
        // No announcement at all: the window says so.
        {"[OTHER]\r\nVERSION=2\r\n", Kind::Failed, update_line::kVersionFileUnreadable, "", "maint.ini"},
        {"<html><body>Bienvenue</body></html>\n", Kind::Failed, update_line::kVersionFileUnreadable, "",
         "maint.ini"},
        {std::nullopt, Kind::Failed, "Erreur : 404 Not Found", "", "maint.ini"},
        // Another version number, whatever the file's encoding: its executable is fetched (and is
        // missing here).
        {"[GLOBAL]\r\nVERSION=1.0.1\r\n", Kind::Failed, "Erreur : 404 Not Found", "1.0.1", "UpdMaint.par"},
        {"\xEF\xBB\xBF[GLOBAL]\r\nVERSION=1.0.1\r\n", Kind::Failed, "Erreur : 404 Not Found", "1.0.1",
         "UpdMaint.par"},
        {Utf16Le("[GLOBAL]\r\nVERSION=1.0.1\r\n"), Kind::Failed, "Erreur : 404 Not Found", "1.0.1",
         "UpdMaint.par"},
        {"[GLOBAL]\nVERSION=1.0.1\n", Kind::Failed, "Erreur : 404 Not Found", "1.0.1", "UpdMaint.par"},
        // Differing in case only is another text, but no version number: nothing is fetched.
        {"[GLOBAL]\r\nVERSION=1.0A\r\n", Kind::Failed, update_line::kNotANumber, "1.0A"},
        {"[GLOBAL]\r\nVERSION=2.0 beta\r\n", Kind::Failed, update_line::kNotANumber, "2.0 beta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serverFile.value_or("(none)"));
        const App app("1.0a");
        const Published server;
        if (c.serverFile)
            server.VersionFile(*c.serverFile);
        const CheckRun run = Check(PlaceOf(app, server.Url()));
        EXPECT_EQ(run.outcome.kind, c.kind);
        EXPECT_EQ(run.outcome.shown.line, c.shown);
        EXPECT_EQ(run.outcome.remoteVersion, c.remoteVersion);
        EXPECT_EQ(run.outcome.updateFile, "");
        if (c.failedFile) {
            EXPECT_NE(run.outcome.shown.detail.find(server.Url() + c.failedFile), std::string::npos)
                << run.outcome.shown.detail;
        }
        const bool fetched = std::string(c.shown) == "Erreur : 404 Not Found" && c.serverFile;
        EXPECT_EQ(run.progress, fetched ? kCheckedAndFetched : kCheckedOnly);
        ExpectNothingInstalled(app, "1.0a");
        // A refused download is not left behind; the version file that came stays, under its name.
        EXPECT_EQ(FileExists(app.File("maintUpd.ini")), c.serverFile.has_value());
    }
}

// A server that sends without end (the raw server of the test fixture): the version file at the size the
// product takes, the executable at a small cap so that the test runs fast.
TEST(UpdateSequence, AnEndlessDownloadEndsInAnErrorWithNoMoreThanItsCapOnDisk) {
    const struct {
        const char* endless;
        const char* file;
    } cases[] = {{"ini", "maintUpd.ini"}, {"par", "UpdMaint.par"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const App app("1.0");
        UpdatePlace place = PlaceOf(app, RawServerUrl("/endless/" + std::string(c.endless) + "/maint/"));
        place.maxUpdateBytes = 1024 * 1024;
        const CheckRun run = Check(place);
        EXPECT_EQ(run.outcome.kind, Kind::Failed);
        EXPECT_EQ(run.outcome.shown.line, "Erreur : 502 Réponse trop longue");
        // What came, at most the cap, is deleted with the failure.
        EXPECT_FALSE(FileExists(app.File(c.file)));
        ExpectNothingInstalled(app, "1.0");
    }
}

TEST(UpdateSequence, AFileThatFailsTheAuthenticityCheckIsDeletedAndNotInstalled) {
    // The account gives what Windows said, its code and its text.
    const struct {
        const char* sample;
        const char* shown;
        const char* detailHas;
    } cases[] = {
        {"unsigned.exe", "Mise à jour refusée : fichier non signé", "Windows a rendu 0x800B0100 pour"},
        {"tampered.exe", "Mise à jour refusée : signature invalide", "Windows a rendu 0x80096010 pour"},
        {"bad_signature.exe", "Mise à jour refusée : signature invalide", "Windows a rendu 0x8"},
        {"foreign.exe", "Mise à jour refusée : signée par un autre éditeur", "avec une clé qui n'est aucune"},
    };
    for (const auto& [sample, shown, detailHas] : cases) {
        SCOPED_TRACE(sample);
        const App app("1.0");
        const Published server;
        server.VersionFile("[GLOBAL]\r\nVERSION=2.0\r\n");
        server.Executable(sample);
        const CheckRun run = Check(PlaceOf(app, server.Url()));
        EXPECT_EQ(run.outcome.kind, Kind::Failed);
        EXPECT_EQ(run.outcome.shown.line, shown);
        EXPECT_NE(run.outcome.shown.detail.find(detailHas), std::string::npos) << run.outcome.shown.detail;
        EXPECT_GT(run.outcome.shown.detail.size(), run.outcome.shown.detail.find(" : ") + 4)
            << "and its text";
        EXPECT_EQ(run.outcome.updateFile, app.File("UpdMaint.par"));
        EXPECT_EQ(run.progress, kCheckedAndFetched);
        ExpectNothingInstalled(app, "1.0");
    }
}

// The server's version file is not signed: only the version that the signed file carries installs, and
// only when the file is this program: the vendor signs others with the same key.
TEST(UpdateSequence, AnUpdateThatIsNotTheAnnouncedVersionOrThisProgramIsDeletedAndNotInstalled) {
    const std::string payload = kPayloadVersion;
    const std::string refused = "Mise à jour refusée : reçue " + payload + ", annoncée ";
    const struct {
        const char* sample;
        std::string announced;
        std::string shown;
        std::string detailHas = ""; // what its account must hold
    } cases[] = {
        {"signed.exe", "0.9.3", refused + "0.9.3"},
        {"signed.exe", payload + ".1", refused + payload + ".1"},
        {"renewed.exe", "1.0.1", refused + "1.0.1"},
        // The resource's product version and version strings are not the file version.
        {"signed.exe", "9.9.9.9", refused + "9.9.9.9"},
        {"signed.exe", "8.8.8.8", refused + "8.8.8.8"},
        {"unversioned.exe", payload, update_line::kNoneInFile, "ne porte pas de numéro de version"},
        {"other_program.exe", payload, update_line::kOtherProgram, "\"Caisse.exe\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample + (" announced as " + c.announced));
        const App app("1.0");
        const Published server;
        server.VersionFile(Announcing(c.announced));
        server.Executable(c.sample);
        const CheckRun run = Check(PlaceOf(app, server.Url()));
        EXPECT_EQ(run.outcome.kind, Kind::Failed);
        EXPECT_EQ(run.outcome.shown.line, c.shown);
        EXPECT_NE(run.outcome.shown.detail.find(c.detailHas), std::string::npos) << run.outcome.shown.detail;
        ExpectNothingInstalled(app, "1.0");
    }
}

// Installed in this process: the sequence ends no program. A version that cannot be recorded leaves the
// new program in place and says so.
TEST(UpdateSequence, ASignedUpdateIsInstalledAndItsVersionRecorded) {
    const struct {
        const char* sample;
        std::string announced;
        bool versionFileReadOnly;
    } cases[] = {
        // Lower than the installed 1.0, but another version: installed, and recorded as announced.
        {"signed.exe", kPayloadVersion, false},
        {"renewed.exe", std::string(kPayloadVersion) + ".0", false},
        {"signed.exe", kPayloadVersion, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample + std::string(c.versionFileReadOnly ? ", maint.ini read-only" : ""));
        const App app("1.0");
        WriteFileBytes(app.File("Telemaintenance.exe1"), "copy left by an earlier update");
        const Published server;
        server.VersionFile(Announcing(c.announced));
        server.Executable(c.sample);
        if (c.versionFileReadOnly) {
            ASSERT_TRUE(SetFileAttributesW(Widen(app.File("maint.ini")).c_str(), FILE_ATTRIBUTE_READONLY));
        }
        const CheckRun run = Check(PlaceOf(app, server.Url()));
        SetFileAttributesW(Widen(app.File("maint.ini")).c_str(), FILE_ATTRIBUTE_NORMAL);

        EXPECT_EQ(run.outcome.kind, Kind::Installed);
        EXPECT_EQ(run.outcome.remoteVersion, c.announced);
        EXPECT_EQ(run.progress, kCheckedAndFetched);
        EXPECT_TRUE(app.Exe() == ReadFileBytes(Sample(c.sample)));
        EXPECT_FALSE(FileExists(app.File("Telemaintenance.exe1")));
        EXPECT_FALSE(FileExists(app.File("UpdMaint.par")));
        if (c.versionFileReadOnly) {
            EXPECT_EQ(run.outcome.shown.line, update_line::kVersionNotRecorded);
            // The system's reason for a read-only file follows the path.
            EXPECT_EQ(run.outcome.shown.detail, "Impossible d'écrire dans " + app.File("maint.ini") + " " +
                                                    SystemErrorText(ERROR_ACCESS_DENIED));
            EXPECT_EQ(app.Version(), "1.0"); // the next check fetches it once more
        } else {
            EXPECT_EQ(run.outcome.shown.line, "");
            EXPECT_EQ(app.Version(), c.announced);
        }
    }
}

// A build with a floor refuses a version below it before fetching anything, with its line; the floor's
// own version, or any above it, installs. Without a floor a lower version installs (the test above).
TEST(UpdateSequence, AVersionBelowTheBuildsFloorIsRefusedBeforeItIsFetched) {
    const std::string payload = kPayloadVersion; // below the installed 1.0
    const struct {
        std::string floor;
        Kind kind;
        std::string shown;
    } cases[] = {
        {"1.0", Kind::Failed, "Mise à jour refusée : version plus ancienne que 1.0"},
        {payload + ".1", Kind::Failed, "Mise à jour refusée : version plus ancienne que " + payload + ".1"},
        {payload, Kind::Installed, ""},
        {"0.1", Kind::Installed, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("floor " + c.floor);
        const App app("1.0");
        const Published server;
        server.VersionFile(Announcing(payload));
        server.Executable("signed.exe");
        UpdatePlace place = PlaceOf(app, server.Url());
        place.lowestVersion = c.floor;
        const CheckRun run = Check(place);
        EXPECT_EQ(run.outcome.kind, c.kind);
        EXPECT_EQ(run.outcome.shown.line, c.shown);
        if (c.kind == Kind::Failed) {
            EXPECT_EQ(run.progress, kCheckedOnly);
            EXPECT_NE(run.outcome.shown.detail.find(payload), std::string::npos) << run.outcome.shown.detail;
            ExpectNothingInstalled(app, "1.0");
        } else {
            EXPECT_EQ(app.Version(), payload);
        }
    }
}

// Failures on this computer, and a check that runs too long, end in a short line with the whole account
// as its detail, and leave no download of theirs behind.
TEST(UpdateSequence, ADownloadThatCannotBeMadeOrTakesTooLongEndsInAFailure) {
    {
        // The download's file is held by another program: it cannot be created, and is not ours to delete.
        const App app("1.0");
        const Published server;
        server.VersionFile("[GLOBAL]\r\nVERSION=2.0\r\n");
        server.Executable("signed.exe");
        const std::string held = app.File("UpdMaint.par");
        WriteFileBytes(held, "another program's file");
        UniqueFile holder(
            CreateFileW(Widen(held).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder);
        const CheckRun run = Check(PlaceOf(app, server.Url()));
        EXPECT_EQ(run.outcome.kind, Kind::Failed);
        EXPECT_EQ(run.outcome.shown.line, update_line::kNotCreated);
        const std::string story = "Impossible de créer le fichier \"" + held + "\". ";
        EXPECT_EQ(run.outcome.shown.detail.rfind(story, 0), 0u) << run.outcome.shown.detail;
        EXPECT_GT(run.outcome.shown.detail.size(), story.size()) << "the system's reason follows";
        holder.reset();
        EXPECT_EQ(ReadFileBytes(held), "another program's file");
        EXPECT_EQ(app.Exe(), kInstalledExe);
        EXPECT_EQ(app.Version(), "1.0");
    }
    {
        // A version file that drips at 3 KB/s, well above the client's floor: only the check's own
        // deadline ends it.
        const App app("1.0");
        UpdatePlace place = PlaceOf(app, RawServerUrl("/drip/100/300/0/"));
        place.checkSeconds = 2;
        const ULONGLONG start = GetTickCount64();
        const CheckRun run = Check(place);
        const ULONGLONG elapsed = GetTickCount64() - start;
        EXPECT_EQ(run.outcome.kind, Kind::Failed);
        EXPECT_EQ(run.outcome.shown.line, "Erreur : 408 Délai de la mise à jour dépassé");
        EXPECT_GE(elapsed, 1900u);
        EXPECT_LT(elapsed, 5000u);
        EXPECT_FALSE(FileExists(app.File("maintUpd.ini")));
        EXPECT_EQ(app.Version(), "1.0");
    }
}

// The program begins to quit (WM_QUIT) while the version file is awaited from a silent server: the check
// ends as Ended, with nothing to show, the unfinished download deleted and WM_QUIT kept for the loop.
void CALLBACK QuitSoon(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    PostQuitMessage(0);
}

TEST(UpdateSequence, QuittingDuringATransferEndsTheCheckWithNothingToShow) {
    const App app("1.0");
    const UINT_PTR timer = SetTimer(nullptr, 0, 150, QuitSoon);
    const CheckRun run = Check(PlaceOf(app, RawServerUrl("/silent/maint/")));
    KillTimer(nullptr, timer);
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "WM_QUIT is kept for the loop";
    EXPECT_EQ(run.outcome.kind, Kind::Ended);
    EXPECT_EQ(run.outcome.shown.line, "");
    EXPECT_EQ(run.progress, kCheckedOnly);
    EXPECT_FALSE(FileExists(app.File("maintUpd.ini")));
    EXPECT_EQ(app.Version(), "1.0");
}

// The program begins to quit (its window closed by the countdown's end, or by a logoff) while the
// installation waits out a lock: it stops at once, with the old program in place and the update gone,
// rather than renaming on while Windows may end the process.
struct QuitWhenHeld {
    std::string update;   // the download, which the installation holds: it reads, it does not write
    ULONGLONG quitAt = 0; // when WM_QUIT was posted
} g_quit;

bool Opens(const std::string& path, DWORD access) {
    return static_cast<bool>(UniqueFile(CreateFileW(Widen(path).c_str(), access,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                    nullptr, OPEN_EXISTING, 0, nullptr)));
}

void CALLBACK QuitOnceHeld(HWND, UINT, UINT_PTR timer, DWORD) {
    // While it downloads the file cannot be read; once the installation holds it, it can, but not written.
    if (!Opens(g_quit.update, GENERIC_READ) || Opens(g_quit.update, GENERIC_WRITE))
        return;
    KillTimer(nullptr, timer);
    g_quit.quitAt = GetTickCount64();
    PostQuitMessage(0);
}

TEST(UpdateSequence, QuittingStopsTheInstallationWhereAllIsWhole) {
    for (const char* lockedName : {"Telemaintenance.exe1", "Telemaintenance.exe"}) {
        SCOPED_TRACE(lockedName);
        const App app("1.0");
        const Published server;
        server.VersionFile(Announcing(kPayloadVersion));
        server.Executable("signed.exe");
        const std::string locked = app.File(lockedName);
        if (!FileExists(locked))
            WriteFileBytes(locked, "copy left by an earlier update");
        const std::string lockedBytes = ReadFileBytes(locked);
        UniqueFile scanner(CreateFileW(Widen(locked).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(scanner);
        g_quit = {app.File("UpdMaint.par"), 0};
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, QuitOnceHeld);
        const CheckRun run = Check(PlaceOf(app, server.Url()));
        const ULONGLONG stopped = GetTickCount64();
        KillTimer(nullptr, timer);
        MSG msg;
        EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
            << "WM_QUIT is kept for the loop";
        scanner.reset();
        ASSERT_NE(g_quit.quitAt, 0u) << "the installation never held the download";
        // The tries would have gone on for about 5 s.
        EXPECT_LT(stopped - g_quit.quitAt, 1000u);
        EXPECT_EQ(run.outcome.kind, Kind::Failed);
        EXPECT_EQ(run.outcome.shown.line, update_line::kInterrupted);
        EXPECT_EQ(app.Exe(), kInstalledExe);
        EXPECT_EQ(ReadFileBytes(locked), lockedBytes);
        EXPECT_EQ(app.Version(), "1.0");
        EXPECT_FALSE(FileExists(app.File("UpdMaint.par")));
        if (std::string(lockedName) == "Telemaintenance.exe") {
            EXPECT_FALSE(FileExists(app.File("Telemaintenance.exe1")));
        }
    }
}
} // namespace
