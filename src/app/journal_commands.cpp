// Members of the main window TFlance_maintenance for the shop's journal: what each command writes there,
// the channels an earlier run left open, and the context menu ("Ouvrir le journal", "Copier l'état").
#include <windows.h>

#include "app/lance_maintenance.h"
#include "build_settings.h"
#include "core/journal_text.h"
#include "core/utf.h"
#include "win/journal_file.h"
#include "win/scope_exit.h"
#include "win/shell_launch.h"
#include "win/win32_error.h"

namespace {
constexpr char kOlderJournal[] = "journal.1.txt";
// One per program with a channel open, so that two sessions' programs in one folder each hold their own.
constexpr char kMarkerPrefix[] = "journal.ouvert.";
constexpr UINT kOpenJournalCommand = 1;
constexpr UINT kCopyStateCommand = 2;

std::string ComputerName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? Narrow(std::wstring_view(name, size)) : "?";
}

// Windows' own folder of programs (C:\Windows\System32\), with its separator.
std::string SystemFolder() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? Narrow(std::wstring_view(folder, length)) + "\\" : "";
}

std::string MinutesSeconds(int32_t seconds) {
    return std::to_string(seconds / 60) + "'" + std::to_string(seconds % 60) + "''";
}

// Puts `text` on the clipboard, owned by `owner`. ERROR_SUCCESS or the system's reason.
DWORD PutOnClipboard(HWND owner, const std::wstring& text) {
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!memory)
        return GetLastError();
    ScopeExit freeMemory([memory] { GlobalFree(memory); });
    void* at = GlobalLock(memory);
    if (!at)
        return GetLastError();
    memcpy(at, text.c_str(), bytes);
    GlobalUnlock(memory);
    if (!OpenClipboard(owner))
        return GetLastError();
    const ScopeExit closeClipboard([] { CloseClipboard(); });
    if (!EmptyClipboard() || !SetClipboardData(CF_UNICODETEXT, memory))
        return GetLastError();
    freeMemory.Release(); // the clipboard owns it now
    return ERROR_SUCCESS;
}
} // namespace

bool TFlance_maintenance::Journal(const std::string& event, bool sayInLine) {
    if (settings_.journalMaxBytes == 0)
        return true;
    const DWORD written = AppendJournalLine(JournalPath(), FAppDir + kOlderJournal, JournalLine(LocalTimeIn(), event),
                                            settings_.journalMaxBytes);
    if (written == ERROR_SUCCESS)
        return true;
    if (sayInLine && !journalFailureSaid_) {
        journalFailureSaid_ = true;
        laMsgError.SetText(Win32ErrorText("Journal non écrit :", written),
                           Win32ErrorText("Le journal " + JournalPath() + " ne peut pas être écrit :", written));
    }
    return false;
}

void TFlance_maintenance::NoteUnrecordedEnds() {
    const LocalTime now = LocalTimeIn();
    for (const std::string& opened : TakeLeftMarkers(FAppDir, kMarkerPrefix)) {
        const std::optional<LocalTime> at = ParseJournalStamp(opened);
        Journal(journal_event::UnrecordedEnd(at ? MomentText(now, *at) : "?"));
    }
}

std::string TFlance_maintenance::PlannedEnd() const {
    return MomentText(LocalTimeIn(), LocalTimeIn(FTimeLimit - FElapsed));
}

void TFlance_maintenance::NoteChannelOpened(const std::string& code) {
    channelNoted_ = true;
    Journal(journal_event::Activated(code, PlannedEnd()));
    // Without its marker, a channel is still written down; only a crash during it would go unnoticed.
    channelMarker_.Hold(FAppDir + kMarkerPrefix + std::to_string(GetCurrentProcessId()),
                        JournalStamp(LocalTimeIn()));
}

void TFlance_maintenance::NoteChannelClosed(const char* event) {
    if (!channelNoted_)
        return;
    channelNoted_ = false;
    // The marker goes once the end is written: a crash in between is told twice rather than never.
    Journal(event);
    channelMarker_.Release();
}

void TFlance_maintenance::NoteClosing() {
    if (leftOpen_)
        NoteChannelClosed(journal_event::kLeftOpen);
    else
        NoteChannelClosed(journal_event::kClosedCounting);
}

bool TFlance_maintenance::IsContextMenuKey(WPARAM key) {
    return key == VK_APPS || (key == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000) != 0);
}

void TFlance_maintenance::ShowContextMenu(POINT at) {
    if (!Handle() || !IsWindowEnabled(Handle()))
        return;
    if (at.x == -1 && at.y == -1) {
        // From the keyboard: under the focused command, or at the window's top left.
        RECT r{};
        const HWND focus = GetFocus();
        GetWindowRect(focus && IsChild(Handle(), focus) ? focus : Handle(), &r);
        at = POINT{r.left + 8, r.top + 8};
    }
    const HMENU menu = CreatePopupMenu();
    if (!menu)
        ThrowLastError("Impossible d'ouvrir le menu");
    const ScopeExit destroyMenu([menu] { DestroyMenu(menu); });
    AppendMenuW(menu, MF_STRING, kOpenJournalCommand, L"Ouvrir le journal");
    AppendMenuW(menu, MF_STRING, kCopyStateCommand, L"Copier l'état");
    // Without it, the menu would not go when the user clicks elsewhere.
    SetForegroundWindow(Handle());
    const UINT chosen = static_cast<UINT>(
        TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, Handle(), nullptr));
    // The time may have run out while the menu was open, and the window be gone.
    if (!IsWindow(Handle()) || !IsWindowEnabled(Handle()))
        return;
    if (chosen == kOpenJournalCommand)
        OpenJournal();
    else if (chosen == kCopyStateCommand)
        CopyState();
}

void TFlance_maintenance::OpenJournal() {
    if (const DWORD made = CreateJournalIfMissing(JournalPath()); made != ERROR_SUCCESS) {
        laMsgError.SetText(Win32ErrorText("Impossible d'ouvrir le journal :", made),
                           Win32ErrorText("Impossible de créer " + JournalPath() + " :", made));
        return;
    }
    try {
        RunThroughShell({.file = JournalPath(), .verb = L"open", .owner = Handle()},
                        "Impossible d'ouvrir le journal :", "journal.txt");
    } catch (const Win32Error& e) {
        // A computer where no program is named for text files (Wine's prefixes, a damaged association):
        // Notepad, which every Windows has, opens it.
        if (e.Code() != ERROR_NO_ASSOCIATION && e.Code() != ERROR_BAD_EXE_FORMAT) {
            laMsgError.SetText(e.what(), e.what() + std::string(" (") + JournalPath() + ")");
            return;
        }
        try {
            RunThroughShell({.file = SystemFolder() + "notepad.exe", .parameters = "\"" + JournalPath() + "\"",
                             .verb = L"open", .owner = Handle()},
                            "Impossible d'ouvrir le journal :", "notepad.exe");
        } catch (const AppError& again) {
            laMsgError.SetText(again.what(), again.what() + std::string(" (") + JournalPath() + ")");
        }
    } catch (const AppError& e) {
        laMsgError.SetText(e.what(), e.what() + std::string(" (") + JournalPath() + ")");
    }
}

std::string TFlance_maintenance::StateLine() const {
    std::string line = "Télémaintenance " + std::string(build_settings::kVersion) + ", poste " + ComputerName() + " : ";
    if (!channelNoted_ && !Timer1.Enabled())
        return line + "aucune télémaintenance active";
    if (expired_)
        return line + Countdown.Text() + ", " + (laMsgError.Text().empty() ? "winvnc toujours actif" : laMsgError.Text());
    line += ed_code.Text().empty() ? "télémaintenance active" : ed_code.Text();
    if (!laChannel.Text().empty())
        line += ", " + laChannel.Text();
    return line + ", temps restant " + MinutesSeconds(FTimeLimit - FElapsed);
}

void TFlance_maintenance::CopyState() {
    if (const DWORD put = PutOnClipboard(Handle(), Widen(StateLine())); put != ERROR_SUCCESS)
        laMsgError.SetText(Win32ErrorText("Impossible de copier l'état :", put));
}
