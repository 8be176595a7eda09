// Bitmaps made larger or smaller for the display's scale.
#pragma once

#include <windows.h>

namespace win32ui {

// A new 24-bit bitmap of that size: each of its pixels is the average of
// the pixels of the picture that it covers, those covered in part counting
// in part. Sharp where the ratio is whole; no pixel doubled or dropped
// where it is not. Null when the picture cannot be read.
HBITMAP ScaleBitmap(HBITMAP picture, int width, int height);

}  // namespace win32ui
