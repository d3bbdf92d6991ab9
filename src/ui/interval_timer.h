// A window timer that can be enabled and disabled, as the window's one-second tick.
#pragma once
#include <windows.h>

#include <functional>

// Windows' SetTimer for a window's timer (no callback), or what a test puts in its place.
using TimerStarter = std::function<UINT_PTR(HWND owner, UINT_PTR id, UINT periodMs)>;

class IntervalTimer {
public:
    IntervalTimer(UINT_PTR id, UINT periodMs) : id_(id), period_(periodMs) {}
    // The window whose messages carry the ticks; `start` empty: SetTimer.
    void Attach(HWND owner, TimerStarter start = {}) {
        owner_ = owner;
        start_ = std::move(start);
    }
    // Starts the ticks. False, with the system's reason in GetLastError, when Windows cannot start them:
    // the timer then stays disabled.
    [[nodiscard]] bool Enable() {
        if (enabled_)
            return true;
        if (owner_ && !(start_ ? start_(owner_, id_, period_) : SetTimer(owner_, id_, period_, nullptr)))
            return false;
        enabled_ = true;
        return true;
    }
    void Disable() {
        if (enabled_ && owner_)
            KillTimer(owner_, id_);
        enabled_ = false;
    }
    bool Enabled() const { return enabled_; }
    UINT_PTR Id() const { return id_; }

private:
    HWND owner_ = nullptr;
    UINT_PTR id_;
    UINT period_;
    bool enabled_ = false;
    TimerStarter start_;
};
