// Labels that overlap, drawn as if painted straight onto the picture one over the other: the grey lines
// lie over the quit label's box. A label draws, off screen, the parent's picture beneath it, then the
// layers of the labels beneath it (each asked to draw its own, from the lowest up: a sibling is asked, not
// reached into), then its own layer. A label's change of look is drawn again in the labels above it too.
// Nothing here throws.
#pragma once
#include <windows.h>

// Asks a window to draw its layer into the DC in wParam, its top left at the point in lParam; a window
// that knows the message answers TRUE, any other 0. Zero when the system has no message left to give.
UINT PaintLayerMessage();

// Draws into `dc`, whose origin is `window`'s client origin, what lies beneath `window`: the part of
// `backdrop` (a memory DC whose origin is the parent's client origin; with none, the dialog face), then
// the layers of the visible siblings beneath it that overlap it, from the lowest up.
void PaintBeneath(HWND window, HDC dc, HDC backdrop);

// Draws `window`'s place in its parent again, the windows above it included: they show its look through
// their own transparent parts.
void InvalidateWithOverlapping(HWND window);
