#include "platform/win32/dialog_builder.h"

#include <commctrl.h>

#include <string>

#include "platform/translation.h"
#include "platform/win32/wide_text.h"
#include "resources/dialog_layout.h"

namespace win32ui {

namespace {

// The predefined control classes, by the atoms a template may name them with.
constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kEditAtom = 0x0081;
constexpr WORD kStaticAtom = 0x0082;

bool Has(const res::ControlTemplate& control, std::uint32_t flag) { return (control.style & flag) != 0; }

// Texts measured as the dialog manager will draw them: in the dialog's font
// at the screen's resolution, in its dialog units.
class TextMeasure {
public:
    explicit TextMeasure(const DialogFont& font) {
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        dpi_ = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen) ReleaseDC(nullptr, screen);
        if (dpi_ <= 0) dpi_ = 96;
        font_ = CreateFontW(-MulDiv(font.points, dpi_, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                            font.face.c_str());
        if (dc_ && font_) old_ = SelectObject(dc_, font_);
        // The dialog's base units, as the dialog manager reckons them.
        SIZE letters{};
        GetTextExtentPoint32W(dc_, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc_, &metrics);
        baseX_ = (letters.cx / 26 + 1) / 2;
        baseY_ = metrics.tmHeight;
    }
    ~TextMeasure() {
        if (old_) SelectObject(dc_, old_);
        if (font_) DeleteObject(font_);
        if (dc_) DeleteDC(dc_);
    }
    TextMeasure(const TextMeasure&) = delete;
    TextMeasure& operator=(const TextMeasure&) = delete;

    // A button's text beside its edges and focus frame, a frame's label
    // beside its corners, a static's on as many lines as it is high.
    bool Fits(const res::ControlTemplate& control, const char* text) const {
        // Nothing to measure with: the dialog stays as described.
        if (!dc_ || !font_ || baseX_ <= 0 || baseY_ <= 0) return true;
        const int width = MulDiv(control.width, baseX_, 4);
        const int height = MulDiv(control.height, baseY_, 8);
        const std::wstring shown = win32text::WideFromUtf8(text);
        const bool prefix = control.kind != res::ControlKind::StaticText || control.id == -1;
        UINT flags = DT_CALCRECT | (prefix ? 0 : DT_NOPREFIX);
        int room = width;
        if (control.kind == res::ControlKind::PushButton) room -= 2 * MulDiv(6, dpi_, 96);
        if (control.kind == res::ControlKind::GroupBox) room -= 2 * MulDiv(9, dpi_, 96);
        RECT needed{0, 0, room, 0};
        if (control.kind == res::ControlKind::StaticText) {
            DrawTextW(dc_, shown.c_str(), -1, &needed, flags | DT_WORDBREAK);
            return needed.right <= room && needed.bottom <= height;
        }
        DrawTextW(dc_, shown.c_str(), -1, &needed, flags | DT_SINGLELINE);
        return needed.right <= room;
    }

private:
    HDC dc_ = nullptr;
    HFONT font_ = nullptr;
    HGDIOBJ old_ = nullptr;
    int dpi_ = 96;
    int baseX_ = 0;
    int baseY_ = 0;
};

}  // namespace

DWORD DialogStyle(const res::DialogTemplate& dialog) {
    // DS_SHELLFONT: "MS Shell Dlg 2" is the system's dialog font, not a face of its own.
    DWORD style = DS_SHELLFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    if (dialog.minimizeBox) style |= WS_MINIMIZEBOX;
    return style;
}

ControlStyle StyleOf(const res::ControlTemplate& control) {
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD extended = 0;
    if (Has(control, res::kStyleTabStop)) style |= WS_TABSTOP;
    if (Has(control, res::kStyleGroupStart)) style |= WS_GROUP;
    if (Has(control, res::kStyleBorder)) style |= WS_BORDER;
    if (Has(control, res::kStyleTransparent)) extended |= WS_EX_TRANSPARENT;
    switch (control.kind) {
        case res::ControlKind::PushButton:
            style |= Has(control, res::kStyleDefaultButton) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
            return {WC_BUTTONA, style, extended};
        case res::ControlKind::GroupBox: return {WC_BUTTONA, style | BS_GROUPBOX, extended};
        case res::ControlKind::StaticText:
            style |= Has(control, res::kStyleAlignRight) ? SS_RIGHT : SS_LEFT;
            if (Has(control, res::kStyleCenterVertical)) style |= SS_CENTERIMAGE;
            // Texts the program sets (names of files among them) are shown as they are.
            if (control.id != -1) style |= SS_NOPREFIX;
            // Mouse messages reach it: its tooltip and its "Copy" menu.
            if (Has(control, res::kStyleWholeText)) style |= SS_NOTIFY;
            return {WC_STATICA, style, extended};
        case res::ControlKind::Bitmap: return {WC_STATICA, style | SS_BITMAP, extended};
        case res::ControlKind::ProgressBar:
            if (Has(control, res::kStyleSmooth)) style |= PBS_SMOOTH;
            return {PROGRESS_CLASSA, style, extended};
        case res::ControlKind::Edit:
            style |= ES_LEFT;
            if (Has(control, res::kStyleAutoHScroll)) style |= ES_AUTOHSCROLL;
            return {WC_EDITA, style, extended};
    }
    return {WC_STATICA, style, extended};
}

DialogFont SystemDialogFont(const res::DialogTemplate& dialog) {
    DialogFont font{win32text::WideFromUtf8(dialog.fontName), dialog.fontPoints};
    // The message font at 100 %, whatever the display's scale: the dialog
    // manager scales the template's points itself.
    using ForDpiFn = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);
    auto forDpi = reinterpret_cast<ForDpiFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "SystemParametersInfoForDpi")));
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    int dpi = 96;
    bool known = forDpi && forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, 96);
    if (!known && SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        HDC screen = GetDC(nullptr);
        dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen) ReleaseDC(nullptr, screen);
        known = dpi > 0;
    }
    const LOGFONTW& message = metrics.lfMessageFont;
    if (!known || message.lfFaceName[0] == L'\0' || message.lfHeight == 0) return font;
    const int height = message.lfHeight < 0 ? -message.lfHeight : message.lfHeight;
    font.face = message.lfFaceName;
    font.points = MulDiv(height, 72, dpi);
    return font;
}

void NameImages(HWND dialog, const res::DialogTemplate& description) {
    HWND child = GetWindow(dialog, GW_CHILD);
    for (int i = 0; i < description.controlCount && child; ++i, child = GetWindow(child, GW_HWNDNEXT)) {
        const res::ControlTemplate& control = description.controls[i];
        if (control.kind != res::ControlKind::Bitmap || !control.text || !control.text[0]) continue;
        // Past the static's own procedure, which takes a picture's text for the name of an image to load.
        DefWindowProcW(child, WM_SETTEXT, 0,
                       reinterpret_cast<LPARAM>(win32text::WideFromUtf8(plat::Tr(control.text)).c_str()));
    }
}

// DLGTEMPLATEEX: the only form in which DS_SHELLFONT means the shell's font.
// Its texts in the owner's language, and as wide as they need.
DialogTemplateImage::DialogTemplateImage(const res::DialogTemplate& description) {
    const DialogFont font = SystemDialogFont(description);
    const TextMeasure measure(font);
    const res::ShownDialog shown = res::LayOutDialog(
        description, plat::Tr,
        [&measure](const res::ControlTemplate& control, const char* text) { return measure.Fits(control, text); });
    const res::DialogTemplate& dialog = shown.dialog;
    words_.push_back(1);  // dlgVer
    words_.push_back(0xFFFF);  // signature
    AddDword(0);  // helpID
    AddDword(0);  // exStyle
    AddDword(DialogStyle(dialog));
    words_.push_back(static_cast<WORD>(dialog.controlCount));
    AddShort(0);  // x and y: DS_CENTER places it
    AddShort(0);
    AddShort(dialog.width);
    AddShort(dialog.height);
    words_.push_back(0);  // no menu
    words_.push_back(0);  // the standard dialog class
    AddText(dialog.caption);
    // DS_SHELLFONT: point size, weight, italic, character set and face name
    AddShort(font.points);
    words_.push_back(FW_NORMAL);
    words_.push_back(MAKEWORD(FALSE, DEFAULT_CHARSET));
    words_.insert(words_.end(), font.face.begin(), font.face.end());
    words_.push_back(0);
    for (int i = 0; i < dialog.controlCount; ++i) AddControl(dialog.controls[i]);
}

void DialogTemplateImage::AlignToDword() {
    if (words_.size() % 2) words_.push_back(0);
}

void DialogTemplateImage::AddDword(DWORD value) {
    words_.push_back(LOWORD(value));
    words_.push_back(HIWORD(value));
}

void DialogTemplateImage::AddShort(int value) { words_.push_back(static_cast<WORD>(static_cast<short>(value))); }

// The descriptions' texts are UTF-8, as every text of the system.
void DialogTemplateImage::AddText(const char* text) {
    std::wstring wide = win32text::WideFromUtf8(text);
    words_.insert(words_.end(), wide.begin(), wide.end());
    words_.push_back(0);
}

void DialogTemplateImage::AddControl(const res::ControlTemplate& control) {
    ControlStyle style = StyleOf(control);
    AlignToDword();
    // DLGITEMTEMPLATEEX
    AddDword(0);  // helpID
    AddDword(style.extendedStyle);
    AddDword(style.style);
    AddShort(control.x);
    AddShort(control.y);
    AddShort(control.width);
    AddShort(control.height);
    // -1 becomes 0xFFFF, the id of no interest, as in the classic template
    AddDword(static_cast<WORD>(control.id));
    switch (control.kind) {
        case res::ControlKind::PushButton:
        case res::ControlKind::GroupBox:
            words_.push_back(0xFFFF);
            words_.push_back(kButtonAtom);
            break;
        case res::ControlKind::StaticText:
        case res::ControlKind::Bitmap:
            words_.push_back(0xFFFF);
            words_.push_back(kStaticAtom);
            break;
        case res::ControlKind::Edit:
            words_.push_back(0xFFFF);
            words_.push_back(kEditAtom);
            break;
        case res::ControlKind::ProgressBar: AddText(style.windowClass); break;
    }
    if (control.kind == res::ControlKind::Bitmap) {
        // The image by its resource id.
        words_.push_back(0xFFFF);
        words_.push_back(static_cast<WORD>(control.imageId));
    } else {
        AddText(control.text);
    }
    words_.push_back(0);  // no creation data
}

}  // namespace win32ui
