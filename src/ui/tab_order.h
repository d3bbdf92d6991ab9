// Tab and Shift+Tab among the commands of a window that is not a dialog, as a dialog's manager moves the
// focus among its controls: the commands in a fixed order, the focus cue shown once the keyboard is used,
// and the focus given back to the command that had it when the window is activated again.
// Nothing here throws.
#pragma once
#include <windows.h>

#include <cstddef>
#include <optional>
#include <vector>

// The stop Tab goes to in a cycle of `count` stops (at least one): the one after `current`, or the first
// when none has the focus; with `backwards` (Shift+Tab), the one before, or the last.
size_t NextTabStop(size_t count, std::optional<size_t> current, bool backwards);

class TabOrder {
public:
    // `window` holds the `stops`, in the order Tab visits them. Hides the focus cue until the keyboard
    // is used, unless Windows is set to show keyboard cues always.
    void Set(HWND window, std::vector<HWND> stops);

    // For the loop, before a message is dispatched: Tab or Shift+Tab meant for the window or a window
    // inside it moves the focus to the next stop and shows the focus cue. True when the key is taken.
    bool PreTranslate(const MSG& msg);

    // For the window's WM_ACTIVATE: once activated again, the stop that the keyboard last reached gets the
    // focus back. True when it did, and the default answer (the focus to the window itself) must not run.
    bool OnActivate(WPARAM wp);

private:
    std::optional<size_t> Focused() const;

    HWND window_ = nullptr;
    std::vector<HWND> stops_;
    HWND reached_ = nullptr; // the stop Tab last gave the focus to
};
