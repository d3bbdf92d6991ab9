#include "win/window_class.h"

#include "core/utf.h"
#include "win/win32_error.h"

namespace {

UniqueIcon LoadProgramIcon(HINSTANCE instance, int id, int widthMetric, int heightMetric) {
    if (!id)
        return {};
    return UniqueIcon(
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_ICON,
                                      GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric), 0)));
}

} // namespace

WindowClass::WindowClass(const wchar_t* name, WNDPROC procedure, const WindowClassLook& look)
    : name_(name), instance_(GetModuleHandleW(nullptr)),
      bigIcon_(LoadProgramIcon(instance_, look.iconId, SM_CXICON, SM_CYICON)),
      smallIcon_(LoadProgramIcon(instance_, look.iconId, SM_CXSMICON, SM_CYSMICON)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance_;
    wc.hIcon = bigIcon_.get();
    wc.hIconSm = smallIcon_.get();
    wc.hCursor = look.cursor ? LoadCursorW(nullptr, look.cursor) : nullptr;
    wc.hbrBackground = look.background;
    wc.lpszClassName = name;
    atom_ = RegisterClassExW(&wc);
    if (!atom_) {
        const DWORD code = GetLastError();
        throw Win32Error("Impossible d'enregistrer la classe de fenêtre " + Narrow(name) + ".", code);
    }
}

WindowClass::~WindowClass() {
    // Before the icons go: windows of the class are gone by now.
    UnregisterClassW(MAKEINTATOM(atom_), instance_);
}
