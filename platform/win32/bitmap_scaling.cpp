/*
 * Resizes a bitmap by area averaging over a float copy of its pixels. ReadPixels has GetDIBits
 * fill a padded 24-bit top-down buffer and copies it into Pixels without the padding. ScaleAxis
 * then runs twice, first on the width and then on the height. MakeBitmap writes the result into a
 * new DIB section. Each call uses its own buffers and shares no state.
 */
#include "platform/win32/bitmap_scaling.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace win32ui {

namespace {

// A failed GetObjectA leaves info zeroed, so the size is 0 by 0 and ReadPixels refuses the bitmap.
SIZE SizeOf(HBITMAP bitmap) {
    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    return SIZE{info.bmWidth, info.bmHeight};
}

// Three channels a pixel, top row first, rows packed.
struct Pixels {
    int width = 0, height = 0;
    // The three floats of a pixel keep the byte order that GetDIBits writes and MakeBitmap writes
    // back, so every channel is scaled alike.
    std::vector<float> rgb;
};

bool ReadPixels(HBITMAP bitmap, Pixels& pixels) {
    SIZE size = SizeOf(bitmap);
    if (size.cx <= 0 || size.cy <= 0) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx;
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // Rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes and a stride of 16.
    const int stride = (size.cx * 3 + 3) & ~3;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * static_cast<std::size_t>(size.cy));
    HDC screen = GetDC(nullptr);
    int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(size.cy), bytes.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // GetDIBits answers the number of rows it copied, or 0 on failure, and any shortfall is
    // refused.
    if (rows != size.cy) return false;
    pixels.width = size.cx;
    pixels.height = size.cy;
    pixels.rgb.resize(static_cast<std::size_t>(size.cx) * static_cast<std::size_t>(size.cy) * 3);
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx * 3; ++x)
            pixels.rgb[static_cast<std::size_t>(y * size.cx * 3 + x)] = bytes[static_cast<std::size_t>(y * stride + x)];
    return true;
}

// Along one axis at a time.
Pixels ScaleAxis(const Pixels& from, int newLength, bool across) {
    const int oldLength = across ? from.width : from.height;
    const int lines = across ? from.height : from.width;
    Pixels to;
    to.width = across ? newLength : from.width;
    to.height = across ? from.height : newLength;
    to.rgb.assign(static_cast<std::size_t>(to.width) * static_cast<std::size_t>(to.height) * 3, 0.0f);
    const double step = static_cast<double>(oldLength) / newLength;
    auto at = [](const Pixels& p, bool alongX, int line, int i) {
        int x = alongX ? i : line, y = alongX ? line : i;
        return static_cast<std::size_t>((y * p.width + x) * 3);
    };
    // Output pixel i covers the source span from i*step to i*step+step. Each source pixel j adds
    // its value times the length it overlaps, and dividing the sum by step gives the average. For
    // 3 to 2, step is 1.5, so pixel 1 takes 0.5 of j=1 and all of j=2. For 2 to 4, step is 0.5,
    // and each source pixel fills two outputs whole.
    for (int i = 0; i < newLength; ++i) {
        const double start = i * step, end = start + step;
        for (int line = 0; line < lines; ++line) {
            float sum[3] = {0, 0, 0};
            // The j < oldLength test keeps floating rounding in end from reaching past the last
            // source pixel.
            for (int j = static_cast<int>(start); j < oldLength && j < end; ++j) {
                const double cover = (j + 1 < end ? j + 1 : end) - (j > start ? j : start);
                const std::size_t source = at(from, across, line, j);
                for (int c = 0; c < 3; ++c) sum[c] += static_cast<float>(cover) * from.rgb[source + static_cast<std::size_t>(c)];
            }
            const std::size_t target = at(to, across, line, i);
            for (int c = 0; c < 3; ++c) to.rgb[target + static_cast<std::size_t>(c)] = static_cast<float>(sum[c] / step);
        }
    }
    return to;
}

HBITMAP MakeBitmap(const Pixels& pixels) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = pixels.width;
    info.bmiHeader.biHeight = -pixels.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) return bitmap;
    const int stride = (pixels.width * 3 + 3) & ~3;
    auto* bytes = static_cast<std::uint8_t*>(bits);
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width * 3; ++x) {
            // Adding 0.5 before the truncating cast rounds to nearest, and values outside 0 to 255
            // are clamped.
            float value = pixels.rgb[static_cast<std::size_t>(y * pixels.width * 3 + x)] + 0.5f;
            bytes[y * stride + x] = static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
        }
    }
    GdiFlush();
    return bitmap;
}

}  // namespace

HBITMAP ScaleBitmap(HBITMAP picture, int width, int height) {
    Pixels pixels;
    if (width <= 0 || height <= 0 || !ReadPixels(picture, pixels)) return nullptr;
    // The first pass changes only the width and the second only the height. The caller receives
    // the DIB section made by MakeBitmap.
    return MakeBitmap(ScaleAxis(ScaleAxis(pixels, width, true), height, false));
}

}  // namespace win32ui
