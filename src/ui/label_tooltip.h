// The tooltip of a one-line label: while the pointer rests on the label, it shows the whole of a text that
// the label had to cut, or a detail the label was given (a path, the system's reason). It is made when
// first needed and goes with the label.
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>

#include "win/unique_handle.h"

// A tooltip keeps no more characters than this (comctl32's INFOTIPSIZE, less its terminating null); a
// longer text is cut and ends in "...".
inline constexpr size_t kMaxTipChars = 1023;

// What the tooltip of a label shows: `detail` when there is one; else the label's whole `text` when what
// it shows (`shown`) is cut; else nothing.
inline std::wstring TipFor(const std::wstring& text, const std::wstring& shown, const std::wstring& detail) {
    if (!detail.empty())
        return detail;
    return shown != text ? text : std::wstring();
}

class LabelTooltip {
public:
    // Shows `tip` (cut to kMaxTipChars) for `label`, over the label's place in its parent; an empty text
    // shows none. Without comctl32, or when the system refuses the tooltip, the label goes without one:
    // its line still shows the start of its text, so nothing is thrown.
    void Set(HWND label, const std::wstring& tip);
    // The label goes: its tooltip, a popup owned by the top-level window rather than by the label (a child
    // window cannot own one), goes with it.
    void Destroy() { window_.reset(); }
    HWND Handle() const { return window_.get(); }

private:
    UniqueWindow window_;
};
