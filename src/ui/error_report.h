// The default error report: an error no handler catches ends that handler and is shown in a system
// message box with the stop icon, captioned with the application title; the program goes on.
#pragma once
#include <exception>
#include <string_view>

void ReportError(std::string_view message);

// Runs an event handler; any exception it throws is reported and goes no further, so that nothing
// is thrown back into Windows.
template <typename F> void Guarded(F&& handler) noexcept {
    try {
        handler();
    } catch (const std::exception& e) {
        ReportError(e.what());
    } catch (...) {
        ReportError("Erreur inconnue");
    }
}
