// Finding and ending processes by executable name, on the Tool Help process snapshot.
// A process matches when the final component of its executable name, or the whole name, equals
// `name` with ASCII letters folded to upper case.
#pragma once
#include <windows.h>

#include <string>

// True when at least one running process matches. False when no snapshot can be taken.
bool IsProcessRunning(const std::string& name);

// Asks every matching process to end with exit code 0. Gives ERROR_SUCCESS when each one was asked, or
// had ended by itself, else the system's reason why the last one that runs on could not be ended
// (ERROR_ACCESS_DENIED for a process of another account, an elevated one): the window must not show the
// channel closed while such a process runs.
DWORD TerminateProcessesByName(const std::string& name);

// Ends every matching process and looks again, until none is listed or `timeoutMs` has passed: ending a
// process is asynchronous, so a snapshot taken right after the request may still list it. Gives
// ERROR_SUCCESS when none is left, else the system's reason from the last pass that found one it could
// not end, or ERROR_TIMEOUT when each was asked to end and one is listed still. A process that cannot be
// ended keeps it trying for the whole time.
DWORD EndProcessesWithin(const std::string& name, DWORD timeoutMs);

// Whether the process `pid` runs on after `waitMs`: false once it has ended, and when no process has that
// id; true also when it may not be looked at (another account's). Windows refuses to end a process that
// is already on its way out, and one that ended after a snapshot is no longer there to be ended: neither
// is a refusal to report.
bool ProcessStillRuns(DWORD pid, DWORD waitMs);
