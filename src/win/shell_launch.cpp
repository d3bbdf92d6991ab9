/*
 * Turns a request into one ShellExecuteExW call: the texts are widened, COM is started, and the
 * shell's answer becomes a process handle or a Win32Error.
 */
#include "win/shell_launch.h"

#include <shellapi.h>

#include "core/utf.h"
#include "win/com_apartment.h"
#include "win/system_libraries.h"
#include "win/win32_error.h"

UniqueHandle RunThroughShell(const ShellRequest& wanted, const std::string& failureContext,
                             const std::string& subject) {
    // Named locals, since the request holds only pointers into them and they must outlive the
    // call.
    const std::wstring file = Widen(wanted.file);
    const std::wstring parameters = Widen(wanted.parameters);
    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof request;
    request.fMask = SEE_MASK_FLAG_NO_UI | (wanted.giveProcess ? SEE_MASK_NOCLOSEPROCESS : 0);
    request.hwnd = wanted.owner;
    request.lpVerb = wanted.verb;
    request.lpFile = file.c_str();
    request.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    request.nShow = SW_SHOWNORMAL;
    // The shell wants COM on the thread that calls it; only the window's thread calls it.
    StartComUntilExit();
    const auto& shell = Shell32();
    if (!shell.ShellExecuteExW(&request)) {
        const DWORD code = GetLastError();
        throw Win32Error(failureContext, code, subject);
    }
    // A launch can succeed with hProcess null, as when a running browser takes the address.
    return UniqueHandle(wanted.giveProcess ? request.hProcess : nullptr);
}
