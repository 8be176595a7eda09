/*
 * Fits the dialogs' pictures and icons to the window's DPI. ScaleDialogImages records a dialog's
 * picture controls and, away from kBaseDpi, replaces each image with its drawing fitted to the
 * control's place. RescaleDialogImages repeats this for a new DPI and reloads the icons.
 * SetDialogIcons sets an icon and, when RememberIconSource gave its resource, sizes big and small
 * copies for the DPI. ReleaseDialogImages detaches and frees what was loaded here.
 */
#include "platform/win32/dialog_images.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/win32/bitmap_scaling.h"
#include "resources/resource_ids.h"

namespace win32ui {

namespace {

// Looked up: Windows before 10 (1607) has neither.
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);

template <typename Fn>
Fn UserEntry(const char* name) {
    // The result is null when user32 lacks the entry, and each caller caches it in a
    // function-local static.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), name)));
}

int MetricForDpi(int index, UINT dpi) {
    static const auto forDpi = UserEntry<GetSystemMetricsForDpiFn>("GetSystemMetricsForDpi");
    // Without it the process is aware of the system's scale only, which is then the window's.
    return forDpi ? forDpi(index, dpi) : GetSystemMetrics(index);
}

// Only the logo has a larger drawing, and 0 means there is none.
int DoubleSizeDrawingOf(int bitmapId) { return bitmapId == res::kLogoBitmap ? res::kLogoBitmap2x : 0; }

HBITMAP LoadDrawing(HINSTANCE instance, int bitmapId) {
    // A width and height of 0 load the drawing at its own size.
    return static_cast<HBITMAP>(LoadImageA(instance, MAKEINTRESOURCEA(bitmapId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

SIZE SizeOf(HBITMAP bitmap) {
    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    return SIZE{info.bmWidth, info.bmHeight};
}

struct IconSource {
    HINSTANCE instance;
    int id;
};

struct BitmapControl {
    HWND control;
    int bitmapId;
    int width, height;  // its place in dialog units
};

struct DialogImages {
    HINSTANCE instance = nullptr;
    std::vector<BitmapControl> bitmaps;
    // Only bigIcon and smallIcon are destroyed here, when replaced or on release; icon stays the
    // program's.
    HICON icon = nullptr;                        // as the program gave it
    HICON bigIcon = nullptr;                     // loaded here, for the window's resolution
    HICON smallIcon = nullptr;
};

std::mutex imagesMutex;
std::map<HICON, IconSource> iconSources;
std::map<HWND, DialogImages> dialogs;

void ShowBitmap(HWND control, HBITMAP bitmap) {
    // The control takes the size of its new picture. The one it had, which
    // it loaded itself or got here, is no longer its own to release.
    auto old = reinterpret_cast<HBITMAP>(SendMessageA(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    // Passing null detaches the picture, and the one returned is deleted.
    if (old && old != bitmap) DeleteObject(old);
}

// The drawing's proportions, as large as its place allows; its own size
// when that is within a pixel.
SIZE FitToPlace(HWND dialog, const BitmapControl& bitmap, SIZE drawn) {
    RECT place{0, 0, bitmap.width, bitmap.height};
    MapDialogRect(dialog, &place);
    if (drawn.cx <= 0 || drawn.cy <= 0 || place.right <= 0 || place.bottom <= 0) return drawn;
    const double across = static_cast<double>(place.right) / drawn.cx;
    const double down = static_cast<double>(place.bottom) / drawn.cy;
    // The smaller ratio keeps the drawing inside its place. A 40 by 30 drawing in a 100 by 50
    // place gives 2.5 across and about 1.67 down, so 67 by 50.
    const double scale = across < down ? across : down;
    SIZE size{static_cast<LONG>(drawn.cx * scale + 0.5), static_cast<LONG>(drawn.cy * scale + 0.5)};
    if (size.cx < 1) size.cx = 1;
    if (size.cy < 1) size.cy = 1;
    return size;
}

void ShowBitmaps(HWND dialog, const DialogImages& images, UINT dpi) {
    for (const BitmapControl& bitmap : images.bitmaps) {
        HBITMAP drawing = LoadDrawing(images.instance, bitmap.bitmapId);
        if (!drawing) continue;
        // At kBaseDpi the drawing keeps its own size. Otherwise it is only measured, then freed
        // and reloaded at the fitted size.
        if (dpi != kBaseDpi) {
            const SIZE size = FitToPlace(dialog, bitmap, SizeOf(drawing));
            DeleteObject(drawing);
            drawing = LoadBitmapSized(images.instance, bitmap.bitmapId, size);
        }
        if (drawing) ShowBitmap(bitmap.control, drawing);
    }
}

HICON LoadIconSized(const IconSource& source, int width, int height) {
    return static_cast<HICON>(LoadImageA(source.instance, MAKEINTRESOURCEA(source.id), IMAGE_ICON, width, height, 0));
}

void ShowIcons(HWND dialog, DialogImages& images, UINT dpi) {
    HICON bigIcon = nullptr, smallIcon = nullptr;
    auto source = iconSources.find(images.icon);
    if (source != iconSources.end()) {
        // Only an icon whose resource was remembered can be reloaded at the DPI's metrics; any
        // other is shown as given.
        bigIcon = LoadIconSized(source->second, MetricForDpi(SM_CXICON, dpi), MetricForDpi(SM_CYICON, dpi));
        smallIcon = LoadIconSized(source->second, MetricForDpi(SM_CXSMICON, dpi), MetricForDpi(SM_CYSMICON, dpi));
    }
    SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon ? bigIcon : images.icon));
    SendMessageA(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon ? smallIcon : images.icon));
    // The previous loaded icons are destroyed only after WM_SETICON has replaced them on the
    // window.
    if (images.bigIcon) DestroyIcon(images.bigIcon);
    if (images.smallIcon) DestroyIcon(images.smallIcon);
    images.bigIcon = bigIcon;
    images.smallIcon = smallIcon;
}

}  // namespace

UINT DpiOf(HWND window) {
    static const auto forWindow = UserEntry<GetDpiForWindowFn>("GetDpiForWindow");
    // GetDpiForWindow answers 0 for an invalid window, which falls through to the screen's DPI and
    // then to kBaseDpi.
    if (forWindow && window)
        if (UINT dpi = forWindow(window)) return dpi;
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}

HBITMAP LoadBitmapSized(HINSTANCE instance, int bitmapId, SIZE size) {
    HBITMAP drawing = LoadDrawing(instance, bitmapId);
    if (!drawing) return nullptr;
    const auto within1 = [&size](SIZE drawn) {
        // Within one pixel each way counts as the right size: a drawing of 100 by 40 serves a
        // wanted 101 by 39.
        return drawn.cx - size.cx <= 1 && size.cx - drawn.cx <= 1 && drawn.cy - size.cy <= 1 && size.cy - drawn.cy <= 1;
    };
    if (within1(SizeOf(drawing))) return drawing;
    // Made smaller from a larger drawing, fine lines and letters stay sharp.
    if (int larger = DoubleSizeDrawingOf(bitmapId); larger && size.cx > SizeOf(drawing).cx) {
        if (HBITMAP big = LoadDrawing(instance, larger)) {
            DeleteObject(drawing);
            drawing = big;
            if (within1(SizeOf(drawing))) return drawing;
        }
    }
    // Whichever drawing reached this point is freed. The scaled copy is null when the size is not
    // positive or scaling fails.
    HBITMAP scaled = size.cx > 0 && size.cy > 0 ? ScaleBitmap(drawing, size.cx, size.cy) : nullptr;
    DeleteObject(drawing);
    return scaled;
}

void ScaleDialogImages(HWND dialog, HINSTANCE instance, const res::DialogTemplate& description) {
    std::lock_guard hold(imagesMutex);
    DialogImages& images = dialogs[dialog];
    images.instance = instance;
    // The controls stand in the order of the description.
    HWND child = GetWindow(dialog, GW_CHILD);
    // The walk stops when either the description or the children run out.
    for (int i = 0; i < description.controlCount && child; ++i, child = GetWindow(child, GW_HWNDNEXT)) {
        const res::ControlTemplate& control = description.controls[i];
        if (control.kind == res::ControlKind::Bitmap)
            images.bitmaps.push_back(BitmapControl{child, control.imageId, control.width, control.height});
    }
    const UINT dpi = DpiOf(dialog);
    // At kBaseDpi the pictures stay as the static controls loaded them from the template.
    if (dpi != kBaseDpi) ShowBitmaps(dialog, images, dpi);
}

void RescaleDialogImages(HWND dialog, UINT dpi) {
    std::lock_guard hold(imagesMutex);
    auto it = dialogs.find(dialog);
    if (it == dialogs.end()) return;
    // A dpi of 0 means the window's current one. Icons are redone only once SetDialogIcons has
    // given one.
    if (dpi == 0) dpi = DpiOf(dialog);
    ShowBitmaps(dialog, it->second, dpi);
    if (it->second.icon) ShowIcons(dialog, it->second, dpi);
}

void ReleaseDialogImages(HWND dialog) {
    std::lock_guard hold(imagesMutex);
    auto it = dialogs.find(dialog);
    if (it == dialogs.end()) return;
    for (const BitmapControl& bitmap : it->second.bitmaps) ShowBitmap(bitmap.control, nullptr);
    // WM_SETICON with 0 clears the window's icons before the loaded ones are destroyed; a given
    // icon alone is left in place.
    if (it->second.bigIcon || it->second.smallIcon) {
        SendMessageA(dialog, WM_SETICON, ICON_BIG, 0);
        SendMessageA(dialog, WM_SETICON, ICON_SMALL, 0);
        if (it->second.bigIcon) DestroyIcon(it->second.bigIcon);
        if (it->second.smallIcon) DestroyIcon(it->second.smallIcon);
    }
    dialogs.erase(it);
}

void RememberIconSource(HICON icon, HINSTANCE instance, int iconId) {
    if (!icon) return;
    std::lock_guard hold(imagesMutex);
    // A later call for the same handle replaces its source.
    iconSources[icon] = IconSource{instance, iconId};
}

void SetDialogIcons(HWND dialog, HICON icon) {
    if (!icon) return;
    std::lock_guard hold(imagesMutex);
    // This creates the dialog's record if ScaleDialogImages has not, so icons work without
    // pictures.
    DialogImages& images = dialogs[dialog];
    images.icon = icon;
    ShowIcons(dialog, images, DpiOf(dialog));
}

}  // namespace win32ui
