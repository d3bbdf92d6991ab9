// A window timer that can be enabled and disabled, as the window's one-second tick.
#pragma once
#include <windows.h>

class IntervalTimer {
public:
    IntervalTimer(UINT_PTR id, UINT periodMs) : id_(id), period_(periodMs) {}
    void Attach(HWND owner) { owner_ = owner; }
    void SetEnabled(bool enabled) {
        if (enabled == enabled_)
            return;
        enabled_ = enabled;
        if (!owner_)
            return;
        if (enabled)
            SetTimer(owner_, id_, period_, nullptr);
        else
            KillTimer(owner_, id_);
    }
    bool Enabled() const { return enabled_; }
    UINT_PTR Id() const { return id_; }

private:
    HWND owner_ = nullptr;
    UINT_PTR id_;
    UINT period_;
    bool enabled_ = false;
};
