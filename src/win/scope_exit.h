// A one-off clean-up that runs when the scope ends, on every path.
#pragma once
#include <utility>

template <typename F> class ScopeExit {
public:
    explicit ScopeExit(F onExit) : onExit_(std::move(onExit)) {}
    ~ScopeExit() { onExit_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F onExit_;
};
