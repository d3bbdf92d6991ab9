// The main window: holds all of the program's state and receives all of its events. Its members are
// defined in three files of src/app, one per subsystem; the class below is laid out in one block per
// file. What they call that needs no window lies in the layers below (src/maintenance, src/update).
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "core/channel_watch.h"
#include "maintenance/process_control.h"
#include "maintenance/server_process.h"
#include "ui/interval_timer.h"
#include "ui/label.h"
#include "ui/tab_order.h"
#include "ui/window.h"
#include "win/gdi_scope.h"
#include "win/journal_file.h"
#include "win/unique_handle.h"

class Tf_code;
class HttpClient;
class ChannelMonitor;
struct UpdateOutcome;

class TFlance_maintenance : public Window {
    static constexpr UINT_PTR kTimer1Id = 1;
    static constexpr UINT kTickMs = 1000;

    // ------------------------------------------------------------------------- src/app/lance_maintenance.cpp
    // The window itself: creation, layout, painting, start-up state, keys, the quit label, close requests.
public:
    explicit TFlance_maintenance(AppSettings settings);
    ~TFlance_maintenance() override;

    // Creates the window hidden, centred on the primary screen, owned by `owner` (the application window, or
    // none); FormCreate runs during creation. Throws AppError on failure, reported by no one else. Closing
    // the window (a close request that FormCloseQuery allows) destroys it and posts WM_QUIT, which ends the
    // program's loop; destroying the object does not.
    void Create(HWND owner = nullptr);
    // Shows and activates it; the message loop paints it, once it has answered the messages waiting.
    void Show();

    // Event handlers, public so that tests can drive them as the events would.
    void FormCreate();
    void FormKeyDown(WORD key);
    void QuitterClick();
    // The labels look again at `pointer`, as they do once the program is activated or deactivated.
    void LookAgainAtPointer(const PointerState& pointer);

    // What the window shows and counts, for tests.
    int32_t TimeLimit() const { return FTimeLimit; }
    int32_t Elapsed() const { return FElapsed; }
    bool TimerEnabled() const { return Timer1.Enabled(); }
    const std::string& LocalVersion() const { return FLocalVersion; }
    std::string CodeLabel() const { return ed_code.Text(); }
    std::string CountdownLabel() const { return Countdown.Text(); }
    std::string MessageLabel() const { return laMsgError.Text(); }
    std::string ChannelLabel() const { return laChannel.Text(); }
    std::wstring MessageShown() const { return laMsgError.ShownText(); } // as drawn, cut to fit
    Tf_code* CodeDialog() const { return f_code.get(); }
    bool ServerLivesOn() const { return serverJob_.LetsLiveOn(); } // past the program's end

private:
    // Lets F5 and F6 reach FormKeyDown whatever window inside this one has the focus; the key goes on to
    // the window it was meant for. Tab and Shift+Tab move among the commands.
    bool PreTranslateMessage(const MSG& msg) override;
    void OnCreate() override;
    LRESULT OnPaint() override;
    LRESULT OnEraseBackground(HDC) override;
    HFONT OnGetFont() override { return windowFont_.get(); }
    LRESULT OnTimer(UINT_PTR id) override;
    LRESULT OnKeyDown(WORD key) override;
    LRESULT OnClose() override;
    void OnDestroy() override;
    void OnNcDestroy() override;
    LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    // Every label of the window: its member, place, text, look and click.
    struct LabelEntry;
    static std::span<const LabelEntry> LabelTable();
    // The labels of the table that the Tab key reaches, in its order.
    std::vector<HWND> TabStops() const;
    void CreateControls();
    void CreateLabels();
    void LoadBackground();
    // A close request as the user's would make it: decided by FormCloseQuery before the caller goes on.
    void RequestClose();
    void OpenVendorSite();

    // What the window takes from outside, the one store of it: FAppDir and FLocalVersion name two of these
    // settings, not copies (FormCreate reads the version from maint.ini), and F6 hands settings_.update
    // to the update check as it stands.
    AppSettings settings_;
    const std::string& FAppDir = settings_.update.appDir;
    std::string& FLocalVersion = settings_.update.localVersion;

    bool created_ = false;    // WM_CREATE went through: the window's end is the program's
    bool destroying_ = false; // the object goes: its window's end is not the program's

    // Controls.
    UniqueBitmap Image1; // the background picture, selected into imageDc_
    UniqueDc imageDc_;
    std::optional<SelectScope> imageSelection_; // undone before the DC and the picture go
    UniqueFont windowFont_;
    Label btgo, Quitter, btstop, JvLabel1, ed_code, Countdown, laMsgError, Label1;
    Label laChannel; // whether the support staff can come in, while a channel is open
    IntervalTimer Timer1{kTimer1Id, kTickMs};
    TabOrder tabOrder_; // the four commands, for the keyboard

    // ---------------------------------------------------------------- src/app/maintenance_commands.cpp
    // The remote maintenance: activation, deactivation, countdown, expiry, the confirmation on close.
public:
    void btgoClick();
    void btstopClick();
    void Timer1Timer();
    bool FormCloseQuery();

private:
    void StartMaintenance();
    bool LaunchServer(const std::string& path, const std::string& code);
    // Ends the server program and resets the window; false, after telling the user, when a server
    // program could not be ended: the window then goes on showing the channel open.
    bool Deactivate();
    // A tick past the expiry: tries again to end the server, and closes the window once it is gone.
    void EndAfterExpiry();
    // The server this program started: by its process id, or in its job.
    bool IsOwnServer(DWORD pid) const;
    OwnProcess OwnServers() const;
    // Once a tick while a channel is open: what the window says of the support server's connection.
    void PollChannel();
    // `noted`: the journal takes the change too (not the first "connecting" of a launch).
    void ShowChannelState(ChannelState state, bool noted = true);
    // The channel is closed: nothing more is looked at or said of it.
    void EndChannel();

    int32_t FTimeLimit = 0;
    static constexpr int32_t FPort = kSupportServerPort;
    int32_t FElapsed = 0;
    uint64_t maintenanceStart_ = 0; // settings_.clock when the running maintenance began
    bool expired_ = false;          // the time ran out, and the window is still there
    std::unique_ptr<Tf_code> f_code;
    ServerJob serverJob_; // ends the server with the program, unless a way out lets it live on
    // The server of the open channel, held so that its id names no other process while the channel is open.
    UniqueHandle server_;
    DWORD serverPid_ = 0;
    std::unique_ptr<ChannelMonitor> channel_; // from the launch until the channel closes

    // -------------------------------------------------------------------- src/app/update_commands.cpp
    // The self-update: the update check and what its outcome brings about.
public:
    void CheckForUpdate();

private:
    // Shows how the check ended; after an installed update, tells the user and ends the program.
    void ShowUpdateOutcome(const UpdateOutcome& outcome);

    std::string FUpdateFile;
    std::string FRemoteVersion;
    bool checkingUpdate_ = false; // F6 while a check runs is ignored
    std::unique_ptr<HttpClient> HttpCli1;

    // --------------------------------------------------------------------- src/app/journal_commands.cpp
    // The shop's journal (win/journal_file.h), and the window's context menu that opens it and copies the
    // channel's state for the support staff.
public:
    // The menu at `at` (screen coordinates), or, from the keyboard ({-1, -1}), under the focused command.
    // Nothing while the window takes no input (the code dialog or a box is open), as for the mouse.
    void ShowContextMenu(POINT at);
    void OpenJournal();
    void CopyState();
    // The line "Copier l'état" puts on the clipboard.
    std::string StateLine() const;
    std::string JournalPath() const { return FAppDir + "journal.txt"; }

private:
    // Appends `event` to the journal. A journal that cannot be written stops nothing: the first failure
    // of a run is said in the message line, unless `sayInLine` is false (the line shows an outcome of its
    // own), and the command goes on. False when it was not written.
    bool Journal(const std::string& event, bool sayInLine = true);
    // At start-up: the channels that an earlier run left open without writing their end.
    void NoteUnrecordedEnds();
    // A channel opens and closes in the journal: its marker is held in between.
    void NoteChannelOpened(const std::string& code);
    void NoteChannelClosed(const char* event);
    // The window closes: what becomes of a channel still open.
    void NoteClosing();
    // When the running maintenance ends, as the journal writes it ("12:02").
    std::string PlannedEnd() const;
    // The menu key, or Shift+F10.
    static bool IsContextMenuKey(WPARAM key);

    bool journalFailureSaid_ = false;
    bool channelNoted_ = false; // the journal says a channel is open
    bool leftOpen_ = false;     // the user chose to close with the server running
    ChannelMarker channelMarker_;
};

// Class name of the main window, for tests that find it.
inline constexpr wchar_t kMainWindowClass[] = L"TFlance_maintenance";
