// Fonts as the layouts give them: a face and a character height in pixels.
#pragma once
#include <windows.h>

#include "win/unique_handle.h"

// The face of the program's texts: the system's classic dialog font.
inline constexpr wchar_t kSansSerifFace[] = L"MS Sans Serif";

inline UniqueFont CreatePixelFont(const wchar_t* face, int height, bool bold, bool underline = false) {
    // A negative height asks for the character height, without the internal leading.
    return UniqueFont(CreateFontW(-height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, underline, FALSE,
                                  DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                  DEFAULT_PITCH | FF_DONTCARE, face));
}
