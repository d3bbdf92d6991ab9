// Fitting a text to a line's width and to a tooltip's length, measured in a real font.
#include <gtest/gtest.h>

#include <string>

#include "core/utf.h"
#include "ui/text_fit.h"
#include "win/font.h"
#include "win/gdi_scope.h"
#include "win/unique_handle.h"

namespace {

int WidthOf(HDC dc, const std::wstring& text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    return size.cx;
}

} // namespace

TEST(TextFit, ATextTooWideIsCutToItsLongestStartThatFitsWithTheMark) {
    const UniqueDc dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    const UniqueFont font = CreatePixelFont(kSansSerifFace, 13, false);
    const SelectScope selected(dc.get(), font.get());
    const std::wstring text =
        L"Mise à jour refusée : C:\\Program Files\\Télémaintenance\\Telemaintenance.exe";
    const int whole = WidthOf(dc.get(), text);
    const int mark = WidthOf(dc.get(), L"...");
    // Room for the start up to a blank and the mark: the blank is left out.
    const int uptoBlank = WidthOf(dc.get(), L"Mise à jour ") + mark;
    for (const int width : {whole, whole + 1, whole - 1, whole / 2, uptoBlank, 40, mark, 0}) {
        SCOPED_TRACE(width);
        const std::wstring fitted = FitToWidth(dc.get(), text, width);
        if (width >= whole) {
            EXPECT_EQ(fitted, text);
            continue;
        }
        ASSERT_GE(fitted.size(), 3u);
        const std::wstring start = fitted.substr(0, fitted.size() - 3);
        EXPECT_EQ(fitted.substr(fitted.size() - 3), L"...");
        EXPECT_EQ(text.substr(0, start.size()), start);
        if (!start.empty()) {
            EXPECT_LE(WidthOf(dc.get(), start) + mark, width);
            EXPECT_NE(start.back(), L' ') << "no blank before the mark";
        }
        // The start cut off its blanks; one character more than it had would not have fitted.
        size_t fits = start.size();
        while (fits < text.size() && text[fits] == L' ')
            ++fits;
        EXPECT_GT(WidthOf(dc.get(), text.substr(0, fits + 1)) + mark, width);
    }
}

TEST(TextFit, ACutNeverSplitsASurrogatePair) {
    const UniqueDc dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    const UniqueFont font = CreatePixelFont(kSansSerifFace, 13, false);
    const SelectScope selected(dc.get(), font.get());
    // U+1F600 after each letter: every cut point but one lies next to a pair.
    std::wstring text;
    for (int i = 0; i < 20; ++i)
        text += std::wstring(L"a") + L"\xD83D\xDE00";
    for (int width = 0; width < WidthOf(dc.get(), text); width += 3) {
        const std::wstring fitted = FitToWidth(dc.get(), text, width);
        const std::wstring start = fitted.substr(0, fitted.size() - 3);
        EXPECT_TRUE(start.empty() || !IS_HIGH_SURROGATE(start.back())) << width;
    }
    for (size_t max = 4; max < text.size(); ++max) {
        const std::wstring cut = FitToLength(text, max);
        EXPECT_LE(cut.size(), max);
        EXPECT_FALSE(IS_HIGH_SURROGATE(cut[cut.size() - 4])) << max;
    }
}

TEST(TextFit, ATextTooLongIsCutToItsLength) {
    const struct {
        std::wstring text;
        size_t max;
        std::wstring expected;
    } cases[] = {
        {L"", 10, L""},
        {L"0123456789", 10, L"0123456789"},
        {L"0123456789A", 10, L"0123456..."},
        {std::wstring(2047, L'W'), 1023, std::wstring(1020, L'W') + L"..."},
        {L"trop  long", 8, L"trop ..."}, // counted in characters: the blank stays
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitToLength(c.text, c.max), c.expected) << Narrow(c.text) << " in " << c.max;
}
