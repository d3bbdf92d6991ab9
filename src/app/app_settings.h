// What the program takes from outside: its title, the built-in values, and where it lives.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "build_settings.h"
#include "core/journal_text.h"
#include "maintenance/server_process.h"
#include "ui/interval_timer.h"
#include "update/update_check.h"

// Names the taskbar button and captions the default error report.
inline constexpr char kApplicationTitle[] = "Télémaintenance";

// Time allowed for a maintenance at start-up, and what each extension (F5) adds, in seconds.
inline constexpr int32_t kMaintenanceSeconds = 7200;
// Port of the support server that winvnc.exe connects out to.
inline constexpr int32_t kSupportServerPort = 5500;

// Everything the main window takes from outside. Tests pass their own (a temporary application
// directory, loopback addresses).
struct AppSettings {
    // Where the program lives (the application directory, with its trailing separator, and the
    // executable an update replaces), where its update looks and what it takes: the update check's own
    // structure, which F6 hands over as it stands. Its localVersion is the window's to read at start-up.
    UpdatePlace update = [] {
        UpdatePlace built;
        // The largest downloads taken: a server, or anything on the way, could otherwise fill the disk.
        built.maxVersionFileBytes = build_settings::kMaxVersionFileBytes;
        built.maxUpdateBytes = build_settings::kMaxUpdateBytes;
        // The longest an update check may run before it ends with "Erreur : 408 ...".
        built.checkSeconds = build_settings::kUpdateCheckSeconds;
        // Empty: any version other than the installed one.
        built.lowestVersion = build_settings::kMinUpdateVersion;
        return built;
    }();
    std::string supportHost;
    std::string vendorSiteUrl;
    // How long the countdown's expiry keeps trying to end the server program before the close request
    // asks the user: one started under another account cannot be ended from here at all.
    uint32_t expiryEndTimeoutMs = 5000;
    // Past this size the journal moves to journal.1.txt and a new one starts; 0: no journal is kept.
    uint64_t journalMaxBytes = kJournalMaxBytes;
    // Milliseconds from a fixed start, never going back and counting on while the computer sleeps: the
    // countdown reads the time from it. Empty: GetTickCount64.
    std::function<uint64_t()> clock;
    // Where the code dialog draws its codes from (see Tf_code). Empty: the system's random source.
    std::function<long(void* buffer, unsigned long size)> codeRandom;
    // What starts the countdown's timer. Empty: SetTimer.
    TimerStarter startTimer;
    // What creates the server program's process, suspended until it has joined the program's job.
    ProcessCreator createProcess = &::CreateProcessW;

    // The values compiled in, and the running executable's path and directory.
    static AppSettings BuiltIn();
};
