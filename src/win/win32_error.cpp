#include "win/win32_error.h"

#include <cstdio>

#include "core/utf.h"

namespace {
// Puts `name` in place of each "%1" of `text` (system texts that name what failed have no tenth insert).
void FillFirstInsert(std::wstring& text, const std::wstring& name) {
    for (size_t at = text.find(L"%1"); at != std::wstring::npos; at = text.find(L"%1", at + name.size()))
        text.replace(at, 2, name);
}
} // namespace

std::string SystemErrorText(DWORD code, const std::string& subject) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring out = n && text ? std::wstring(text, n) : std::wstring();
    if (text)
        LocalFree(text);
    while (!out.empty() && (out.back() == L'\r' || out.back() == L'\n' || out.back() == L' '))
        out.pop_back();
    if (!subject.empty())
        FillFirstInsert(out, Widen(subject));
    return out.empty() ? "Erreur " + std::to_string(code) : Narrow(out);
}

namespace {
// Windows gives an NTSTATUS's text only through the error it stands for; ntdll is in every process.
DWORD Win32CodeOfNtStatus(long status) {
    using ToDosError = ULONG(WINAPI*)(LONG);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto toDosError = ntdll ? reinterpret_cast<ToDosError>(reinterpret_cast<void (*)()>(
                                        GetProcAddress(ntdll, "RtlNtStatusToDosError")))
                                  : nullptr;
    return toDosError ? toDosError(status) : ERROR_MR_MID_NOT_FOUND;
}

std::string NtStatusText(const std::string& context, long status) {
    // A status of no error comes back as that code, or as the status itself when it is an application's.
    const DWORD code = Win32CodeOfNtStatus(status);
    if (code != ERROR_MR_MID_NOT_FOUND && code != static_cast<DWORD>(status))
        return Win32ErrorText(context, code);
    char hex[11];
    (void)std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(status)); // 11 bytes hold any
    return context + " Erreur " + hex;
}
} // namespace

NtStatusError::NtStatusError(const std::string& context, long status)
    : AppError(NtStatusText(context, status)), status_(status) {}
