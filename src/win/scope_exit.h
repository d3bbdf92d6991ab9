// A one-off clean-up that runs when the scope ends, on every path, unless released first.
#pragma once
#include <utility>

template <typename F> class ScopeExit {
public:
    explicit ScopeExit(F onExit) : onExit_(std::move(onExit)) {}
    ~ScopeExit() {
        if (armed_)
            onExit_();
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

    // The clean-up is no longer needed (the work it undoes went through): it does not run.
    void Release() { armed_ = false; }

private:
    F onExit_;
    bool armed_ = true;
};
