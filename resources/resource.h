// Resource identifiers shared by app.rc and the code.
#pragma once

#define IDI_APP 1           // the program's 32x32 icon
#define IDR_BACKGROUND 100  // the 600x450 background picture, an 8-bit RLE .bmp file (RCDATA)
