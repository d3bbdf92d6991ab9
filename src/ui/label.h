// A text label drawn over the main window's background picture: a real child window that carries its
// text (WM_GETTEXT, screen readers and tests see it). It may act as a button on click and hot-track.
//
// The class composes its jobs, each in a file of its own: drawing over the labels it overlaps
// (sibling_compositing.h), the hot look (hot_tracking.h), the tooltip (label_tooltip.h), fitting a text
// to one line (text_fit.h), the screen reader's view (label_accessible.h); the keyboard's way through
// the commands is the window's (tab_order.h).
#pragma once
#include <windows.h>

#include "ui/hot_tracking.h"
#include "ui/label_accessible.h"
#include "ui/label_tooltip.h"
#include "ui/window.h"
#include "ui/window_layout.h"
#include "win/font.h"
#include "win/unique_handle.h"

#include <functional>
#include <string>

enum class HAlign { Left, Right, Center };

struct LabelFont {
    const wchar_t* face = kSansSerifFace;
    int height = 11; // character height in pixels
    bool bold = false;
    COLORREF color = RGB(0, 0, 0);
};

struct LabelStyle {
    LabelFont font{};
    HAlign align = HAlign::Left;
    bool verticalCentre = false;        // otherwise the text starts at the top
    bool transparent = true;            // the parent's picture shows through around the text
    COLORREF background = RGB(0, 0, 0); // fill colour when not transparent
    // While the pointer rests on a label that takes clicks: the font of `hotFont` (underlined) in its
    // colour, and with `hotBox` a box of `hotBoxColor` behind the text.
    bool hotTrack = false;
    LabelFont hotFont{};
    bool hotBox = false;
    COLORREF hotBoxColor = RGB(0, 0, 0);
    // One line that never runs past the label: a text too long for it is cut and ends in "...", and the
    // whole text then shows in a tooltip while the pointer rests on the label.
    bool oneLine = false;
    // A change of the text is told to screen readers, which say it aloud (see SetText).
    bool announceChanges = false;
};

class Label : public Window {
public:
    Label() = default;
    ~Label() override;

    // Creates the child window at `place` (parent's client coordinates; see Place() in window_layout.h).
    // `backdrop` is the parent's background picture (a memory DC whose origin is the parent's client origin),
    // or null for none. `onClick` may be empty; an error it throws is reported, and the label goes on.
    // Throws Win32Error when the window cannot be created.
    void Create(HWND parent, const RECT& place, const std::string& text, const LabelStyle& style,
                HDC backdrop = nullptr, std::function<void()> onClick = {});

    // A change of a label with `announceChanges` is announced to screen readers (a name change of its
    // accessible object, and a live-region change where Windows knows it).
    void SetText(const std::string& utf8);
    // For a one-line label: shows `utf8`, and `detail` in the tooltip (when `detail` is empty, the whole
    // text if it had to be cut, else no tooltip).
    void SetText(const std::string& utf8, const std::string& detail);
    std::string Text() const;
    // The text as the label draws it: for a one-line label, cut with "..." to fit its width.
    std::wstring ShownText() const;
    // Acts as a click does, for the keyboard and for a screen reader; nothing for a label that takes none.
    void Click();
    // The name a screen reader gives the label: by default its text, its lines joined by blanks (see
    // label_accessible.h). A label without text that takes clicks needs one.
    void SetAccessibleName(const std::string& utf8);
    std::wstring AccessibleName() const;
    // Looks again at the pointer (see LookAtPointer), the left button and the active application, for
    // when one of them changed while the pointer sent the label nothing (the program was deactivated, for
    // example). Nothing for a label without a hot look.
    void UpdateHot(const PointerState& pointer);
    bool Hot() const { return hot_.Hot(); }

private:
    LRESULT OnPaint() override;
    LRESULT OnEraseBackground(HDC) override { return 1; } // OnPaint covers every pixel
    LRESULT OnSetCursor() override;
    LRESULT OnHitTest() override;
    HFONT OnGetFont() override { return font_.get(); }
    LRESULT OnMouseMove(POINT pt, WPARAM keys) override;
    LRESULT OnMouseLeave() override;
    LRESULT OnLeftButtonDown(POINT pt) override;
    LRESULT OnLeftButtonUp(POINT pt) override;
    LRESULT OnCaptureChanged() override;
    LRESULT OnKeyDown(WORD key) override;
    void OnNcDestroy() override;
    LRESULT OnMessage(UINT msg, WPARAM, LPARAM) override;
    void Paint(HDC dc);
    // Draws what the label adds to the picture (fill, box, text) with its top left at (x, y) of `dc`.
    void PaintLayer(HDC dc, int x, int y);
    void Invalidate();
    // The text as it fits the label, in the font selected into `dc`.
    std::wstring FittedText(HDC dc, const std::wstring& text) const;
    // The label has the keyboard focus and the window shows focus cues (the keyboard has been used).
    bool FocusCueShown() const;
    // The answer to WM_GETOBJECT for the label itself; 0 when it has none (the system then answers).
    LRESULT AnswerAccessible(WPARAM wp);

    LabelStyle style_;
    HDC backdrop_ = nullptr;
    std::function<void()> onClick_;
    UniqueFont font_;
    UniqueFont hotFont_;
    LabelTooltip tip_;    // of a one-line label
    std::wstring detail_; // what the tooltip shows besides the text, when set
    HotTracking hot_;
    bool pressed_ = false;
    std::wstring accessibleName_;
    LabelAccessibleRef accessible_; // made when a screen reader first asks
};

// Window class of every label, for tests that find them.
inline constexpr wchar_t kLabelClass[] = L"TelemaintLabel";
