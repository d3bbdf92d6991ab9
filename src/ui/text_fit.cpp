#include "ui/text_fit.h"

namespace {

constexpr wchar_t kCut[] = L"...";
constexpr size_t kCutLength = 3;

int TextWidth(HDC dc, const wchar_t* text, size_t length) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text, static_cast<int>(length), &size);
    return size.cx;
}

// The first `length` characters, one fewer when the last would be the first half of a surrogate pair.
size_t WholeCharacters(const std::wstring& text, size_t length) {
    return length > 0 && IS_HIGH_SURROGATE(text[length - 1]) ? length - 1 : length;
}

} // namespace

std::wstring FitToWidth(HDC dc, const std::wstring& text, int width) {
    if (TextWidth(dc, text.data(), text.size()) <= width)
        return text;
    // The longest start that leaves room for the cut mark; widths only grow as characters are added.
    const int room = width - TextWidth(dc, kCut, kCutLength);
    size_t fits = 0, tooLong = text.size();
    while (tooLong - fits > 1) {
        const size_t middle = fits + (tooLong - fits) / 2;
        if (TextWidth(dc, text.data(), middle) <= room)
            fits = middle;
        else
            tooLong = middle;
    }
    fits = WholeCharacters(text, fits);
    while (fits > 0 && text[fits - 1] == L' ')
        --fits;
    return text.substr(0, fits) + kCut;
}

std::wstring FitToLength(const std::wstring& text, size_t maxChars) {
    if (text.size() <= maxChars)
        return text;
    return text.substr(0, WholeCharacters(text, maxChars - kCutLength)) + kCut;
}
