// The tooltip of a one-line label: what it shows, and that its window goes with the label.
#include <gtest/gtest.h>

#include <string>

#include "core/utf.h"
#include "test_support.h"
#include "ui/label_tooltip.h"
#include "win/unique_handle.h"

TEST(LabelTooltip, ShowsTheDetailElseTheWholeOfACutTextElseNothing) {
    const struct {
        const wchar_t* text;
        const wchar_t* shown;
        const wchar_t* detail;
        const wchar_t* tip;
    } cases[] = {
        {L"Version : 2.4.1", L"Version : 2.4.1", L"", L""},
        {L"Version : WWWWWWWW", L"Version : WW...", L"", L"Version : WWWWWWWW"},
        {L"Mise à jour refusée", L"Mise à jour refusée", L"C:\\Télémaintenance : accès refusé",
         L"C:\\Télémaintenance : accès refusé"},
        {L"Erreur : WWWWWWWW", L"Erreur : WW...", L"la raison", L"la raison"},
        {L"", L"", L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TipFor(c.text, c.shown, c.detail), c.tip) << Narrow(c.text);
}

TEST(LabelTooltip, CarriesItsTextCutToItsLimitAndGoesWhenDestroyed) {
    const UniqueWindow parent(CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100,
                                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(parent);
    const HWND label = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20,
                                       parent.get(), nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(label);
    LabelTooltip tip;
    tip.Set(label, L"");
    EXPECT_EQ(tip.Handle(), nullptr) << "no tooltip made for nothing to show";

    tip.Set(label, L"C:\\Télémaintenance\\winvnc.exe");
    const HWND window = tip.Handle();
    ASSERT_TRUE(window);
    EXPECT_EQ(TipText(label), L"C:\\Télémaintenance\\winvnc.exe");
    tip.Set(label, std::wstring(kMaxTipChars + 1, L'W'));
    EXPECT_EQ(tip.Handle(), window) << "one tooltip, its text changed";
    EXPECT_EQ(TipText(label), std::wstring(kMaxTipChars - 3, L'W') + L"...");
    tip.Set(label, L"");
    EXPECT_EQ(TipText(label), L"");

    tip.Destroy();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(tip.Handle(), nullptr);
}
