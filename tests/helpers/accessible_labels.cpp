// Reads the main window's child windows as a screen reader does, from another process through MSAA, and
// prints them as JSON on standard output, one object per child in the window's order:
//   {"rect": [x, y, w, h], "text": window text, "role": n, "name": "...", "state": n, "action": "..."}
// (an HRESULT in "error" instead when the child answered nothing). The end-to-end tests read it.
//   accessible_labels.exe             lists them
//   accessible_labels.exe click NAME  runs the default action of the child of that accessible name
// Ends with 1 when the main window is not found, or when no child of that name took the action.
#include <windows.h>

#include <oleacc.h>

#include <cstdio>
#include <string>

#include "json_string.h"

namespace {

// Given here: a static MinGW build reads the import libraries' identifier as garbage.
constexpr GUID kIidIAccessible{0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

std::wstring Taken(BSTR text) {
    std::wstring out = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
    SysFreeString(text);
    return out;
}

struct Run {
    std::wstring clickName; // empty: list only
    std::string json;
    bool clicked = false;
};

BOOL CALLBACK Child(HWND child, LPARAM lp) {
    auto* run = reinterpret_cast<Run*>(lp);
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetAncestor(child, GA_PARENT), reinterpret_cast<POINT*>(&r), 2);
    wchar_t text[512];
    const LRESULT n = SendMessageW(child, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
    if (run->json.size() > 1)
        run->json += ",";
    run->json += "{\"rect\":[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                 std::to_string(r.right - r.left) + "," + std::to_string(r.bottom - r.top) +
                 "],\"text\":" + JsonString(std::wstring(text, static_cast<size_t>(n)));

    IAccessible* object = nullptr;
    const HRESULT got = AccessibleObjectFromWindow(child, static_cast<DWORD>(OBJID_CLIENT), kIidIAccessible,
                                                   reinterpret_cast<void**>(&object));
    if (FAILED(got) || !object) {
        run->json += ",\"error\":" + std::to_string(static_cast<long>(got)) + "}";
        return TRUE;
    }
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    VARIANT role{}, state{};
    BSTR name = nullptr, action = nullptr;
    object->get_accRole(self, &role);
    object->get_accState(self, &state);
    object->get_accName(self, &name);
    object->get_accDefaultAction(self, &action);
    const std::wstring nameText = Taken(name);
    run->json += ",\"role\":" + std::to_string(role.vt == VT_I4 ? role.lVal : -1) +
                 ",\"state\":" + std::to_string(state.vt == VT_I4 ? state.lVal : -1) +
                 ",\"name\":" + JsonString(nameText) + ",\"action\":" + JsonString(Taken(action)) + "}";
    if (!run->clickName.empty() && nameText == run->clickName && SUCCEEDED(object->accDoDefaultAction(self)))
        run->clicked = true;
    object->Release();
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Run run;
    if (argc > 2 && std::wstring(argv[1]) == L"click")
        run.clickName = argv[2];
    const HWND main = FindWindowW(L"TFlance_maintenance", nullptr);
    if (!main)
        return 1;
    run.json = "[";
    EnumChildWindows(main, Child, reinterpret_cast<LPARAM>(&run));
    run.json += "]\n";
    std::fwrite(run.json.data(), 1, run.json.size(), stdout);
    CoUninitialize();
    return run.clickName.empty() || run.clicked ? 0 : 1;
}
