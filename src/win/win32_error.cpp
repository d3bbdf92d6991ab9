#include "win/win32_error.h"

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
