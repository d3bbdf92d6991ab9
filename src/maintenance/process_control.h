// Finding and ending processes by executable name, on the Tool Help process snapshot.
// A process matches when the final component of its executable name, or the whole name, equals
// `name` with ASCII letters folded to upper case. When Windows cannot take the snapshot, nothing can be
// said of what runs: each function below then answers as if a server might run, so that the window never
// shows a channel closed that it could not even look for.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

// True when at least one running process matches, and when no snapshot can be taken.
bool IsProcessRunning(const std::string& name);

// Which matching processes this program answers for: the server it started (by its process id, or in
// its job). A refusal to end one of these keeps the channel open; any other that cannot be ended (a VNC
// server run as a service, another account's) is passed over. Empty: none.
using OwnProcess = std::function<bool(DWORD pid)>;

// True when a matching process runs that is `ours`, or that this user may end (one left by an earlier run
// of the program, say): a server of this program's channels. True also when no snapshot can be taken.
bool IsServerRunning(const std::string& name, const OwnProcess& ours);

// How long a process of ours that refused to end is given to finish ending by itself before the refusal
// counts: Windows refuses to end a process that is already on its way out.
inline constexpr DWORD kOnItsWayOutMs = 200;

// Asks every matching process to end with exit code 0. Gives ERROR_SUCCESS when each one was asked, had
// ended by itself (within `onItsWayOutMs` of a refusal), or is not `ours` (passed over at once, without
// waiting for it), else the system's reason why the last of ours that runs on could not be ended
// (ERROR_ACCESS_DENIED for an elevated one), or why no snapshot could be taken (nothing was then asked to
// end): the window must not show the channel closed while it runs, nor when it could not look.
DWORD TerminateProcessesByName(const std::string& name, const OwnProcess& ours,
                               DWORD onItsWayOutMs = kOnItsWayOutMs);

// Ends every matching process and looks again, until no server of the program's channels is listed
// (IsServerRunning) or `timeoutMs` has passed: ending a process is asynchronous, so a snapshot taken right
// after the request may still list it. Gives ERROR_SUCCESS when none is left; the system's reason at once
// when a pass finds one of ours it cannot end or can take no snapshot (waiting would change nothing, and
// the window's thread would wait with it); ERROR_TIMEOUT when each was asked to end and one is listed
// still.
DWORD EndProcessesWithin(const std::string& name, const OwnProcess& ours, DWORD timeoutMs);

// Whether the process `pid` runs on after `waitMs`: false once it has ended, and when no process has that
// id; true also when it may not be looked at (another account's). Windows refuses to end a process that
// is already on its way out, and one that ended after a snapshot is no longer there to be ended: neither
// is a refusal to report.
bool ProcessStillRuns(DWORD pid, DWORD waitMs);
