// A text label drawn over the main window's background picture: a real child window that carries its
// text (WM_GETTEXT, screen readers and tests see it). It may act as a button on click and hot-track.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

enum class HAlign { Left, Right, Center };

struct LabelFont {
    const wchar_t* face = L"MS Sans Serif";
    int height = 11; // character height in pixels
    bool bold = false;
    COLORREF color = RGB(0, 0, 0);
};

struct LabelStyle {
    LabelFont font;
    HAlign align = HAlign::Left;
    bool verticalCentre = false;   // otherwise the text starts at the top
    bool transparent = true;       // the parent's picture shows through around the text
    COLORREF background = RGB(0, 0, 0); // fill colour when not transparent
    bool frame = false;            // 1-pixel frame in frameColor (opaque labels)
    COLORREF frameColor = RGB(0, 0, 0);
    bool hotTrack = false;         // orange underlined font while hot
    bool hotBox = false;           // and a grey-blue box behind the text while hot
};

class Label {
public:
    Label() = default;
    Label(const Label&) = delete;
    Label& operator=(const Label&) = delete;
    ~Label();

    // Creates the child window. `backdrop` is the parent's background picture (a memory DC whose
    // origin is the parent's client origin), or null for none. `onClick` may be empty.
    // Throws AppError when the window cannot be created.
    void Create(HWND parent, const RECT& place, const std::string& text, const LabelStyle& style,
                HDC backdrop = nullptr, std::function<void()> onClick = {});

    void SetText(const std::string& utf8);
    std::string Text() const;
    HWND Handle() const { return hwnd_; }
    bool Hot() const { return hot_; }

private:
    static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
    void Paint(HDC dc);
    void SetHot(bool hot);

    HWND hwnd_ = nullptr;
    LabelStyle style_;
    HDC backdrop_ = nullptr;
    std::function<void()> onClick_;
    HFONT font_ = nullptr;
    HFONT hotFont_ = nullptr;
    bool hot_ = false;
    bool pressed_ = false;
};
