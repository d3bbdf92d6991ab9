// The hot look of a label that takes clicks: on while the pointer rests on the label, the left button is
// up and the program is the active application; off otherwise. The label asks what the look is and draws
// it; each event below says whether the look changed, so that the label draws itself again.
// Nothing here throws.
#pragma once
#include <windows.h>

// Where the pointer is on the screen and whether the left button is down (the primary one, whichever
// physical button the user made it).
struct PointerState {
    POINT screen;
    bool leftButtonDown;
};
// Looked at once, for several labels.
PointerState LookAtPointer();

class HotTracking {
public:
    // A label whose style asks for no hot look is never hot.
    void Enable(bool enabled) { enabled_ = enabled; }
    bool Hot() const { return hot_; }

    // The pointer moved over `label`, to `client` (its client coordinates). Asks for the WM_MOUSELEAVE
    // that ends the look.
    bool OnMouseMove(HWND label, POINT client, bool leftButtonDown);
    bool OnMouseLeave();
    // The left button went down on the label, or came up at `client`.
    bool OnButtonDown() { return Set(false); }
    bool OnButtonUp(HWND label, POINT client) { return Set(ShouldBeHot(label, client, false)); }
    // Looks again at `pointer`, for when it or the active application changed while the pointer sent the
    // label nothing (the program was deactivated under it, for example).
    bool Update(HWND label, const PointerState& pointer);
    // The label's window goes: no look, no leave asked for.
    void Reset() { hot_ = tracking_ = false; }

private:
    bool Set(bool hot);
    bool ShouldBeHot(HWND label, POINT client, bool leftButtonDown) const;
    void TrackLeave(HWND label);

    bool enabled_ = false;
    bool hot_ = false;
    bool tracking_ = false; // TrackMouseEvent asked for the WM_MOUSELEAVE that ends the look
};

// The program is the active application when the foreground window is one of its own.
bool ProgramIsActive();

inline bool HotTracking::Set(bool hot) {
    if (hot == hot_)
        return false;
    hot_ = hot;
    return true;
}

inline bool HotTracking::ShouldBeHot(HWND label, POINT client, bool leftButtonDown) const {
    if (!enabled_ || !label || leftButtonDown)
        return false;
    RECT area;
    GetClientRect(label, &area);
    return PtInRect(&area, client) && ProgramIsActive();
}

inline void HotTracking::TrackLeave(HWND label) {
    if (!tracking_) {
        TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, label, 0};
        tracking_ = TrackMouseEvent(&tme) != 0;
    }
}

inline bool HotTracking::OnMouseMove(HWND label, POINT client, bool leftButtonDown) {
    if (enabled_)
        TrackLeave(label);
    return Set(ShouldBeHot(label, client, leftButtonDown));
}

inline bool HotTracking::OnMouseLeave() {
    tracking_ = false;
    return Set(false);
}

inline bool HotTracking::Update(HWND label, const PointerState& pointer) {
    if (!enabled_ || !label)
        return false;
    POINT client = pointer.screen;
    ScreenToClient(label, &client);
    const bool changed = Set(ShouldBeHot(label, client, pointer.leftButtonDown));
    if (hot_)
        TrackLeave(label);
    return changed;
}
