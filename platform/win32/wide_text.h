// The system's texts and paths are UTF-8; Windows' W calls take UTF-16.
// Every text and path that crosses the seam on Windows goes through here,
// so that no letter depends on the code page Windows runs with.
#pragma once

#include <cstddef>
#include <string>

namespace win32text {

// A text to show. Bytes that are not UTF-8 become U+FFFD: a text is never
// cut short or dropped for a bad byte.
std::wstring WideFromUtf8(const char* text);

// A path to open or create. False when it is not UTF-8, with the thread's
// last error set to say so: a guessed name could only reach another file.
bool WidePathFromUtf8(const char* path, std::wstring* wide);

// What Windows gives back; length -1 for a zero-terminated text. A lone
// half of a surrogate pair becomes U+FFFD.
std::string Utf8FromWide(const wchar_t* text, int length = -1);

// The first bytes of text that fit size with a terminator, never parting a
// character's bytes. False when text had to be cut (or size is 0).
bool CopyUtf8(const std::string& text, char* buffer, std::size_t size);

}  // namespace win32text
