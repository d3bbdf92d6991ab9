// Prints, as JSON on standard output, every visible top-level window of the Wine desktop it runs in with
// its child windows: class, text, place. The end-to-end tests read the program's labels with it.
//   window_texts.exe            all visible top-level windows
//   window_texts.exe CLASS      only those of that window class
#include <windows.h>

#include <cstdio>
#include <string>

#include "json_string.h"

namespace {

std::wstring Text(HWND w) {
    // WM_GETTEXT, not GetWindowText: the latter does not ask windows of another process.
    wchar_t buf[4096];
    const LRESULT n = SendMessageW(w, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buf));
    return std::wstring(buf, static_cast<size_t>(n));
}

std::wstring ClassOf(HWND w) {
    wchar_t buf[256];
    const int n = GetClassNameW(w, buf, 256);
    return std::wstring(buf, static_cast<size_t>(n));
}

std::string Rect(const RECT& r) {
    return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right - r.left) + "," + std::to_string(r.bottom - r.top) + "]";
}

struct Listing {
    std::wstring onlyClass;
    std::string json;
    bool first = true;
};

BOOL CALLBACK Child(HWND child, LPARAM lp) {
    auto* out = reinterpret_cast<std::string*>(lp);
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetAncestor(child, GA_PARENT), reinterpret_cast<POINT*>(&r), 2);
    if (out->back() != '[')
        *out += ",";
    *out += "{\"hwnd\":" + std::to_string(reinterpret_cast<uintptr_t>(child)) +
            ",\"class\":" + JsonString(ClassOf(child)) + ",\"text\":" + JsonString(Text(child)) +
            ",\"rect\":" + Rect(r) + ",\"visible\":" + (IsWindowVisible(child) ? "true" : "false") + "}";
    return TRUE;
}

BOOL CALLBACK TopLevel(HWND w, LPARAM lp) {
    auto* l = reinterpret_cast<Listing*>(lp);
    if (!IsWindowVisible(w))
        return TRUE;
    const std::wstring cls = ClassOf(w);
    if (!l->onlyClass.empty() && cls != l->onlyClass)
        return TRUE;
    RECT window, client;
    GetWindowRect(w, &window);
    GetClientRect(w, &client);
    MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&client), 2);
    if (!l->first)
        l->json += ",";
    l->first = false;
    l->json += "{\"hwnd\":" + std::to_string(reinterpret_cast<uintptr_t>(w)) +
               ",\"class\":" + JsonString(cls) + ",\"text\":" + JsonString(Text(w)) +
               ",\"window\":" + Rect(window) + ",\"client\":" + Rect(client) +
               ",\"enabled\":" + (IsWindowEnabled(w) ? "true" : "false") +
               ",\"foreground\":" + (GetForegroundWindow() == w ? "true" : "false") + ",\"children\":[";
    EnumChildWindows(w, Child, reinterpret_cast<LPARAM>(&l->json));
    l->json += "]}";
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    Listing listing;
    if (argc > 1)
        listing.onlyClass = argv[1];
    listing.json = "{\"screen\":[" + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "," +
                   std::to_string(GetSystemMetrics(SM_CYSCREEN)) + "],\"windows\":[";
    EnumWindows(TopLevel, reinterpret_cast<LPARAM>(&listing));
    listing.json += "]}\n";
    std::fwrite(listing.json.data(), 1, listing.json.size(), stdout);
    return 0;
}
