/*
 * Converts between UTF-8 and UTF-16 with the Windows code page functions, always asking for
 * CP_UTF8. Widen serves both display text and paths and differs only in its flags; Utf8FromWide
 * goes the other way; CopyUtf8 shortens UTF-8 to fit a caller's buffer.
 */
#include "platform/win32/wide_text.h"

#include <windows.h>

#include <cstring>

namespace win32text {

namespace {

std::wstring Widen(const char* text, DWORD flags) {
    if (!text || !*text) return std::wstring();
    // With length -1 the count includes the terminator, which is written and then dropped.
    int length = MultiByteToWideChar(CP_UTF8, flags, text, -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, flags, text, -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length - 1));  // its terminator
    return wide;
}

}  // namespace

std::wstring WideFromUtf8(const char* text) { return Widen(text, 0); }

bool WidePathFromUtf8(const char* path, std::wstring* wide) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    *wide = Widen(path, MB_ERR_INVALID_CHARS);
    if (wide->empty()) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return false;
    }
    return true;
}

std::string Utf8FromWide(const wchar_t* text, int length) {
    if (!text || length == 0 || (length < 0 && !*text)) return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, narrow.data(), size, nullptr, nullptr);
    // Only a terminated input counts its terminator in size; an explicit length does not.
    if (length < 0) narrow.resize(static_cast<std::size_t>(size - 1));  // its terminator
    return narrow;
}

bool CopyUtf8(const std::string& text, char* buffer, std::size_t size) {
    if (!buffer || size == 0) return false;
    std::size_t count = text.size();
    bool whole = count < size;
    if (!whole) {
        count = size - 1;
        // Back to the first byte of the character that would be parted.
        while (count > 0 && (static_cast<unsigned char>(text[count]) & 0xC0) == 0x80) --count;
    }
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return whole;
}

}  // namespace win32text
