/*
 * Turns a dialog's flagged static controls into whole-text controls by swapping in WholeTextProc
 * as each one's window procedure. The previous procedure and a tooltip window are kept as window
 * properties on the control. WholeTextProc paints the text as FitOn lays it out through
 * plat::FitWholeText, keeps the tooltip in step on WM_SETTEXT, and puts both properties and the
 * old procedure back at WM_NCDESTROY. ShownWholeText and WholeTextTip read back what is painted
 * and what the tip holds.
 */
#include "platform/win32/whole_text_static.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "platform/translation.h"
#include "platform/whole_text.h"
#include "platform/win32/wide_text.h"

namespace win32ui {

namespace {

// The control's previous window procedure. Its presence also marks a control that has already been
// taken over.
constexpr wchar_t kOldProc[] = L"VzWholeTextProc";
// The tooltip window created for the control. It is destroyed with the control at WM_NCDESTROY.
constexpr wchar_t kTip[] = L"VzWholeTextTip";
// Must not be 0, because TrackPopupMenu returns 0 when the menu is dismissed.
constexpr UINT_PTR kCopyItem = 1;

// The buffer has room for the terminator, and the string is then cut to the count GetWindowTextW
// actually copied.
std::wstring WindowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// wchar_t is 16 bits on Windows, so copying unit for unit keeps the UTF-16 unchanged in both
// directions.
std::u16string ToU16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }
std::wstring FromU16(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// The control's lines as its font lays them out on dc.
std::wstring FitOn(HDC dc, HWND item) {
    RECT client{};
    GetClientRect(item, &client);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    // Both are clamped to at least 1: no division by zero, and a control shorter than one line
    // still gets one. For example, a height of 40 with tmHeight 13 and no leading gives 3 lines.
    const int lineHeight = std::max<int>(1, metrics.tmHeight + metrics.tmExternalLeading);
    const int lines = std::max<int>(1, (client.bottom - client.top) / lineHeight);
    // Widths are measured in the font selected into dc, so callers select the control's font first
    // (WithControlFont).
    auto measure = [dc](const std::u16string& line) {
        SIZE size{};
        std::wstring wide = FromU16(line);
        GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
        return static_cast<int>(size.cx);
    };
    return FromU16(plat::FitWholeText(ToU16(WindowText(item)), client.right - client.left, lines, measure));
}

// Selects the font the control was given, if any, around use, then restores the old one. use must
// return a value, since its result is passed back.
template <class Use>
auto WithControlFont(HWND item, HDC dc, Use use) {
    auto font = reinterpret_cast<HFONT>(SendMessageW(item, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    auto result = use(dc);
    if (old) SelectObject(dc, old);
    return result;
}

void Paint(HWND item) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(item, &paint);
    if (!dc) return;
    RECT client{};
    GetClientRect(item, &client);
    // The dialog's own background, as the plain static control takes it.
    auto brush = reinterpret_cast<HBRUSH>(
        SendMessageW(GetParent(item), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(item)));
    // Falls back to the button-face colour when the parent returns no brush.
    FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    if (!IsWindowEnabled(item)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    WithControlFont(item, dc, [&](HDC on) {
        TEXTMETRICW metrics{};
        GetTextMetricsW(on, &metrics);
        const int lineHeight = metrics.tmHeight + metrics.tmExternalLeading;
        std::wstring shown = FitOn(on, item);
        int y = client.top;
        std::size_t at = 0;
        // Using <= draws the part after the last line feed too. For "a\n", at reaches 2 and draws
        // an empty second line; empty text draws one empty line.
        while (at <= shown.size()) {
            std::size_t end = shown.find(L'\n', at);
            if (end == std::wstring::npos) end = shown.size();
            TextOutW(on, client.left, y, shown.c_str() + at, static_cast<int>(end - at));
            y += lineHeight;
            at = end + 1;
        }
        return 0;
    });
    EndPaint(item, &paint);
}

// Copies the full window text, not the shortened lines on screen.
void CopyToClipboard(HWND item) {
    std::wstring text = WindowText(item);
    if (!OpenClipboard(item)) return;
    EmptyClipboard();
    const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* place = GlobalLock(memory)) {
            std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<wchar_t*>(place));
            GlobalUnlock(memory);
            // Once SetClipboardData succeeds the clipboard owns the memory, so it is freed here
            // only on failure.
            if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

void ShowCopyMenu(HWND item, LPARAM at) {
    // The coordinates are cast through short so that negative screen positions on monitors left of
    // or above the primary keep their sign.
    POINT point{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    if (at == -1) {  // from the keyboard: at the control's corner
        point = POINT{0, 0};
        ClientToScreen(item, &point);
    }
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    AppendMenuW(menu, MF_STRING, kCopyItem, win32text::WideFromUtf8(plat::TrC("context menu", "Copy")).c_str());
    // TPM_RETURNCMD returns the chosen id instead of posting a command to the control.
    const UINT chosen = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, point.x, point.y, 0, item, nullptr));
    DestroyMenu(menu);
    if (chosen == kCopyItem) CopyToClipboard(item);
}

// The tool is identified by the parent and the control's handle, as AddTip registered it with
// TTF_IDISHWND.
void UpdateTip(HWND item) {
    auto tip = static_cast<HWND>(GetPropW(item, kTip));
    if (!tip) return;
    std::wstring text = WindowText(item);
    TOOLINFOW info{};
    info.cbSize = sizeof info;
    info.hwnd = GetParent(item);
    info.uId = reinterpret_cast<UINT_PTR>(item);
    info.lpszText = text.data();
    SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
}

LRESULT CALLBACK WholeTextProc(HWND item, UINT message, WPARAM wParam, LPARAM lParam) {
    auto old = reinterpret_cast<WNDPROC>(GetPropW(item, kOldProc));
    switch (message) {
        // Painting is done here entirely; the old procedure never paints the text itself.
        case WM_PAINT: Paint(item); return 0;
        case WM_SETTEXT: {
            // The old procedure runs first, so the new text is stored before the tip and the
            // repaint read it.
            LRESULT result = CallWindowProcW(old, item, message, wParam, lParam);
            UpdateTip(item);
            InvalidateRect(item, nullptr, TRUE);
            return result;
        }
        case WM_CONTEXTMENU: ShowCopyMenu(item, lParam); return 0;
        case WM_NCDESTROY:
            if (auto tip = static_cast<HWND>(RemovePropW(item, kTip))) DestroyWindow(tip);
            RemovePropW(item, kOldProc);
            // WM_NCDESTROY is a window's last message: the old procedure is restored and then
            // handles it itself below.
            SetWindowLongPtrW(item, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
            break;
        default: break;
    }
    return CallWindowProcW(old, item, message, wParam, lParam);
}

void AddTip(HWND dialog, HWND item) {
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr,
                               reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE)), nullptr);
    if (!tip) return;  // no tooltips: the text is still copyable
    std::wstring text = WindowText(item);
    TOOLINFOW info{};
    info.cbSize = sizeof info;
    // TTF_SUBCLASS lets the tooltip watch the control's mouse messages without the dialog relaying
    // them.
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = dialog;
    info.uId = reinterpret_cast<UINT_PTR>(item);
    info.lpszText = text.data();
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    // Long paths wrap in the tip instead of running off the screen.
    SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 600);
    // Set only when the tip exists; UpdateTip and WholeTextTip do nothing without it.
    SetPropW(item, kTip, tip);
}

}  // namespace

void ShowTextsWhole(HWND dialog, const res::DialogTemplate& description) {
    for (int i = 0; i < description.controlCount; ++i) {
        const res::ControlTemplate& control = description.controls[i];
        if (!(control.style & res::kStyleWholeText) || control.id < 0) continue;
        HWND item = GetDlgItem(dialog, control.id);
        // A control already taken over is skipped; saving WholeTextProc as its own old procedure
        // would make it call itself.
        if (!item || GetPropW(item, kOldProc)) continue;
        // The property is set before the swap, so the first message WholeTextProc receives finds
        // the old procedure.
        SetPropW(item, kOldProc, reinterpret_cast<HANDLE>(GetWindowLongPtrW(item, GWLP_WNDPROC)));
        SetWindowLongPtrW(item, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WholeTextProc));
        AddTip(dialog, item);
    }
}

std::wstring ShownWholeText(HWND item) {
    HDC dc = GetDC(item);
    if (!dc) return {};
    // Uses the same font and layout as Paint, so it returns what is painted.
    std::wstring shown = WithControlFont(item, dc, [&](HDC on) { return FitOn(on, item); });
    ReleaseDC(item, dc);
    return shown;
}

std::wstring WholeTextTip(HWND item) {
    auto tip = static_cast<HWND>(GetPropW(item, kTip));
    if (!tip) return {};
    // The text read back is at most what fits 4096 characters.
    std::vector<wchar_t> buffer(4096, L'\0');
    TOOLINFOW info{};
    info.cbSize = sizeof info;
    info.hwnd = GetParent(item);
    info.uId = reinterpret_cast<UINT_PTR>(item);
    info.lpszText = buffer.data();
    SendMessageW(tip, TTM_GETTEXTW, buffer.size(), reinterpret_cast<LPARAM>(&info));
    return buffer.data();
}

}  // namespace win32ui
