// Overlapping labels under Wine: the picture beneath a label, and the labels beneath it showing through.
#include <gtest/gtest.h>

#include "test_support.h"
#include "ui/label.h"
#include "ui/sibling_compositing.h"
#include "ui/window_layout.h"
#include "win/gdi_scope.h"
#include "win/unique_handle.h"

TEST(SiblingCompositing, ATransparentLabelShowsTheVisibleLabelsBeneathIt) {
    constexpr COLORREF kRed = RGB(255, 0, 0);
    const HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 200,
                                        100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(parent);
    for (const bool visible : {true, false}) {
        SCOPED_TRACE(visible ? "visible beneath" : "hidden beneath");
        // The upper label covers the right half of the lower one and as much again beside it.
        Label lower, upper;
        lower.Create(parent, Place(0, 0, 40, 20), "", LabelStyle{.transparent = false, .background = kRed});
        upper.Create(parent, Place(20, 0, 40, 20), "", LabelStyle{});
        SetWindowPos(upper.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (!visible)
            ShowWindow(lower.Handle(), SW_HIDE);
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        EXPECT_EQ(PixelOf(upper.Handle(), 5, 10), visible ? kRed : face);
        EXPECT_EQ(PixelOf(upper.Handle(), 30, 10), face) << "beside the lower label";
    }
    DestroyWindow(parent);
}

// The label's part of the parent's picture, taken at the label's own place; the dialog face without one.
TEST(SiblingCompositing, TheBackdropIsThePartOfThePictureBeneathTheWindow) {
    constexpr COLORREF kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0);
    const UniqueWindow parent(CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100,
                                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(parent);
    const HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 30, 20, 40, 20, parent.get(),
                                       nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(child);
    const auto memoryDc = [&](COLORREF fill, int w, int h, UniqueBitmap& bitmap) {
        UniqueDc dc(CreateCompatibleDC(nullptr));
        const HDC screen = GetDC(nullptr);
        bitmap.reset(CreateCompatibleBitmap(screen, w, h));
        ReleaseDC(nullptr, screen);
        SelectObject(dc.get(), bitmap.get());
        const RECT all{0, 0, w, h};
        FillRect(dc.get(), &all, UniqueBrush(CreateSolidBrush(fill)).get());
        return dc;
    };
    // The picture is blue, with one green pixel where the child's top left lies.
    UniqueBitmap pictureBits, targetBits;
    const UniqueDc picture = memoryDc(kBlue, 200, 100, pictureBits);
    SetPixel(picture.get(), 30, 20, kGreen);
    const UniqueDc target = memoryDc(RGB(255, 0, 0), 40, 20, targetBits);

    PaintBeneath(child, target.get(), picture.get());
    EXPECT_EQ(GetPixel(target.get(), 0, 0), kGreen);
    EXPECT_EQ(GetPixel(target.get(), 39, 19), kBlue);
    PaintBeneath(child, target.get(), nullptr);
    EXPECT_EQ(GetPixel(target.get(), 0, 0), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(GetPixel(target.get(), 39, 19), GetSysColor(COLOR_BTNFACE));
}
