// A window timer that can be enabled and disabled, as the window's one-second tick.
#pragma once
#include <windows.h>

#include <functional>

// Windows' SetTimer for a window's timer (no callback), or what a test puts in its place: zero, with the
// reason in GetLastError, when the timer cannot be started.
using TimerStarter = std::function<UINT_PTR(HWND owner, UINT_PTR id, UINT periodMs)>;

class IntervalTimer {
public:
    IntervalTimer(UINT_PTR id, UINT periodMs) : id_(id), period_(periodMs) {}
    // The window whose messages carry the ticks; `start` empty: SetTimer.
    void Attach(HWND owner, TimerStarter start = {}) {
        owner_ = owner;
        start_ = std::move(start);
    }
    // Starts the ticks. ERROR_SUCCESS when they run, else the system's reason why Windows cannot start
    // them (ERROR_GEN_FAILURE should it give none): the timer then stays disabled.
    [[nodiscard]] DWORD Enable() {
        if (enabled_)
            return ERROR_SUCCESS;
        if (owner_ && !(start_ ? start_(owner_, id_, period_) : SetTimer(owner_, id_, period_, nullptr))) {
            const DWORD reason = GetLastError();
            return reason != ERROR_SUCCESS ? reason : static_cast<DWORD>(ERROR_GEN_FAILURE);
        }
        enabled_ = true;
        return ERROR_SUCCESS;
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
