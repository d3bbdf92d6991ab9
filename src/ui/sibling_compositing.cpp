#include "ui/sibling_compositing.h"

#include <vector>

UINT PaintLayerMessage() {
    static const UINT message = RegisterWindowMessageW(L"TelemaintLabelPaintLayer");
    return message;
}

void PaintBeneath(HWND window, HDC dc, HDC backdrop) {
    RECT mine, client;
    GetWindowRect(window, &mine);
    GetClientRect(window, &client);
    if (backdrop) {
        POINT origin{mine.left, mine.top};
        ScreenToClient(GetParent(window), &origin);
        BitBlt(dc, 0, 0, client.right, client.bottom, backdrop, origin.x, origin.y, SRCCOPY);
    } else {
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    }
    if (PaintLayerMessage() == 0)
        return;
    std::vector<HWND> beneath;
    for (HWND s = GetWindow(window, GW_HWNDNEXT); s; s = GetWindow(s, GW_HWNDNEXT)) {
        RECT theirs, overlap;
        GetWindowRect(s, &theirs);
        if (IsWindowVisible(s) && IntersectRect(&overlap, &mine, &theirs))
            beneath.push_back(s);
    }
    for (size_t i = beneath.size(); i-- > 0;) { // the lowest first
        RECT theirs;
        GetWindowRect(beneath[i], &theirs);
        SendMessageW(beneath[i], PaintLayerMessage(), reinterpret_cast<WPARAM>(dc),
                     MAKELPARAM(theirs.left - mine.left, theirs.top - mine.top));
    }
}

void InvalidateWithOverlapping(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    const HWND parent = GetParent(window);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    RedrawWindow(parent, &r, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}
