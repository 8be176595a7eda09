#include "platform/win32/environment.h"

#include <windows.h>

namespace win32env {

std::wstring Variable(const wchar_t* name) {
    std::wstring value(MAX_PATH, L'\0');
    // The variable may grow between the calls: asked again a few times.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD length = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.assign(length, L'\0');
    }
    return std::wstring();
}

}  // namespace win32env
