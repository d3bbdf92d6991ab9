// Pictures carried in the executable as RCDATA: 8-bit RLE .bmp files (see core/rle8_bitmap.h).
#pragma once
#include <windows.h>

#include "win/unique_handle.h"

// The picture of resource `id`, expanded into an 8-bit DIB section with the file's own palette. Empty
// when the executable carries no such resource (a test program has no artwork); throws AppError when the
// picture cannot be read, or Win32Error when the system cannot make the bitmap.
UniqueBitmap LoadPictureResource(int id);
