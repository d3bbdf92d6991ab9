// The main window: holds all of the program's state and receives all of its events.
// Its handlers are spread over files by subsystem:
//   lance_maintenance.cpp            window, layout, start-up state, keys, quit, close requests
//   maintenance/maintenance_control.cpp  activation, deactivation, countdown, expiry, close confirmation
//   update/update_check.cpp          update check, download, authenticity check, installation
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "build_settings.h"
#include "ui/interval_timer.h"
#include "ui/label.h"
#include "ui/window_proc.h"

class Tf_code;
class HttpClient;

// Everything the window takes from outside: the built-in values, and where the program lives.
// Tests pass their own (a temporary application directory, loopback addresses).
struct AppSettings {
    std::string appDir;        // with its trailing separator
    std::string exePath;       // the executable an update replaces
    std::string updateBaseUrl; // ends with "/maint/"
    std::string supportHost;
    std::string vendorSiteUrl;
    std::string vendorCertPem; // the certificate whose key must have signed an update
    // The largest downloads taken: a server, or anything on the way, could otherwise fill the disk.
    uint64_t maxVersionFileBytes = build_settings::kMaxVersionFileBytes;
    uint64_t maxUpdateBytes = build_settings::kMaxUpdateBytes;
    // Milliseconds from a fixed start, never going back and counting on while the computer sleeps: the
    // countdown reads the time from it. Empty: GetTickCount64.
    std::function<uint64_t()> clock;
    // Where the code dialog draws its codes from (see Tf_code). Empty: the system's random source.
    std::function<long(void* buffer, unsigned long size)> codeRandom;

    // The values compiled in, and the running executable's path and directory.
    static AppSettings BuiltIn();
};

class TFlance_maintenance {
public:
    explicit TFlance_maintenance(AppSettings settings);
    ~TFlance_maintenance();
    TFlance_maintenance(const TFlance_maintenance&) = delete;
    TFlance_maintenance& operator=(const TFlance_maintenance&) = delete;

    // Creates the window hidden, owned by `owner` (the application window, or none); FormCreate runs
    // during creation. Throws AppError on failure. Closing the window (a close request that FormCloseQuery
    // allows) destroys it and posts WM_QUIT, which ends the program's loop; destroying the object does not.
    void Create(HWND owner = nullptr);
    // Shows it, centred on the primary screen the first time.
    void Show();
    HWND Handle() const { return hwnd_; }
    // Lets F5 and F6 reach FormKeyDown whatever has the focus; call for every message a loop takes.
    // True when the message was consumed.
    bool PreviewMessage(const MSG& msg);

    // Event handlers, public so that tests can drive them as the events would.
    void FormCreate();
    void FormKeyDown(WORD key);
    bool FormCloseQuery();
    void QuitterClick();
    void btgoClick();
    void btstopClick();
    void Timer1Timer();
    void CheckForUpdate();

    // What the window shows and counts, for tests.
    int32_t TimeLimit() const { return FTimeLimit; }
    int32_t Elapsed() const { return FElapsed; }
    bool TimerEnabled() const { return Timer1.Enabled(); }
    const std::string& LocalVersion() const { return FLocalVersion; }
    std::string CodeLabel() const { return ed_code.Text(); }
    std::string CountdownLabel() const { return Countdown.Text(); }
    std::string MessageLabel() const { return laMsgError.Text(); }
    std::wstring MessageShown() const { return laMsgError.ShownText(); } // as drawn, cut to fit
    Tf_code* CodeDialog() const { return f_code.get(); }

private:
    friend LRESULT CALLBACK ForwardingWindowProc<TFlance_maintenance>(HWND, UINT, WPARAM, LPARAM);
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
    void CreateControls();
    void Paint();
    void RequestClose(); // the framework's Close: a close request that passes FormCloseQuery
    void LoadBackground();
    void OpenVendorSite();

    // maintenance (maintenance_control.cpp)
    void StartMaintenance();

    // update (update_check.cpp)
    bool DownloadVersionFile();
    int DownloadUpdate();

    AppSettings settings_;

    // State, initial values set by FormCreate.
    int32_t FTimeLimit = 0;
    int32_t FPort = 0;
    int32_t FElapsed = 0;
    uint64_t maintenanceStart_ = 0; // settings_.clock when the running maintenance began
    std::string FUpdateFile;
    std::string FAppDir;
    std::string FUpdateBaseUrl;
    std::string FRemoteVersion;
    std::string FLocalVersion;

    HWND hwnd_ = nullptr;
    bool shownOnce_ = false;
    bool destroying_ = false;     // the object goes: its window's end is not the program's
    bool checkingUpdate_ = false; // F6 while a check runs is ignored

    // Controls.
    HBITMAP Image1 = nullptr; // the background picture, selected into imageDc_
    HDC imageDc_ = nullptr;
    HGDIOBJ imageDcOld_ = nullptr;
    HFONT windowFont_ = nullptr;
    Label btgo, Quitter, btstop, JvLabel1, ed_code, Countdown, laMsgError, Label1;
    IntervalTimer Timer1{1, 1000};
    std::unique_ptr<HttpClient> HttpCli1;
    std::unique_ptr<Tf_code> f_code;
};

// Class name of the main window, for tests that find it.
inline constexpr wchar_t kMainWindowClass[] = L"TFlance_maintenance";
