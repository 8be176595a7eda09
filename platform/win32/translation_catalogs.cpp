// The catalogs on Windows: compiled into the program, and written on first
// use to the user's own folder, where libintl reads them:
// %LOCALAPPDATA%\vuzuzod-toolbox\locale\<content>\<language>\LC_MESSAGES.
// The folder is named by the catalogs' content, so a file there is written
// once and never changed under another running program. Where it cannot be
// written the program speaks English.
#include "platform/translation_catalogs.h"

#include <windows.h>

#include <libintl.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/embedded_catalogs.h"

namespace plat::catalogs {

namespace {

const win32catalogs::EmbeddedCatalog* Find(const std::string& code) {
    for (const auto* c = win32catalogs::kEmbeddedCatalogs; c->code; ++c)
        if (code == c->code) return c;
    return nullptr;
}

std::wstring Wide(const std::string& text) {
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::wstring Variable(const wchar_t* name) {
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    const DWORD got = ::GetEnvironmentVariableW(name, value.data(), size);
    value.resize(got < size ? got : 0);
    return value;
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool MakeFolder(const std::wstring& path) {
    return IsFolder(path) || ::CreateDirectoryW(path.c_str(), nullptr) || IsFolder(path);
}

// Names the catalog's folder by its bytes (FNV-1a, 64 bits).
std::wstring ContentName(const win32catalogs::EmbeddedCatalog& c) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char* p = c.begin; p != c.end; ++p) hash = (hash ^ *p) * 1099511628211ull;
    // (libintl.h stands its own printf family in for the C library's.)
    std::wstring name(16, L'0');
    for (int i = 15; i >= 0; --i, hash >>= 4) name[static_cast<std::size_t>(i)] = L"0123456789abcdef"[hash & 15];
    return name;
}

bool HoldsBytes(const std::wstring& path, const win32catalogs::EmbeddedCatalog& c) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const std::size_t size = static_cast<std::size_t>(c.end - c.begin);
    std::string bytes(size + 1, '\0');
    DWORD got = 0;
    const bool read = ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    ::CloseHandle(file);
    return read && got == size && std::memcmp(bytes.data(), c.begin, size) == 0;
}

// Written beside its place under a name of this process's own, then moved
// there whole: a reader never sees half a catalog.
bool WriteWhole(const std::wstring& path, const win32catalogs::EmbeddedCatalog& c) {
    const std::wstring part = path + L"." + std::to_wstring(::GetCurrentProcessId()) + L".part";
    HANDLE file = ::CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const DWORD size = static_cast<DWORD>(c.end - c.begin);
    DWORD written = 0;
    const bool whole = ::WriteFile(file, c.begin, size, &written, nullptr) && written == size &&
                       ::FlushFileBuffers(file);
    ::CloseHandle(file);
    if (whole && ::MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    ::DeleteFileW(part.c_str());
    // Another run of the program may have put it there first.
    return HoldsBytes(path, c);
}

std::string g_uiLanguage;

}  // namespace

LanguageRequest SystemLanguages() {
    LanguageRequest request;
    request.override_ = std::getenv("VUZUZOD_LANGUAGE");
    // The user's UI language, as Windows names it ("de-AT").
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const LANGID language = ::GetUserDefaultUILanguage();
    if (::LCIDToLocaleName(MAKELCID(language, SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) > 0) {
        g_uiLanguage.clear();
        for (const wchar_t* p = name; *p; ++p) g_uiLanguage += static_cast<char>(*p < 128 ? *p : '?');
        request.lang = g_uiLanguage.c_str();
    }
    return request;
}

bool HasCatalog(const std::string& code) { return Find(code) != nullptr; }

bool UseCatalog(const char* domain, const std::string& code) {
    const win32catalogs::EmbeddedCatalog* catalog = Find(code);
    if (!catalog) return false;
    std::wstring folder = Variable(L"LOCALAPPDATA");
    if (folder.empty() || !IsFolder(folder)) return false;
    if (folder.back() != L'\\') folder += L'\\';
    std::wstring path = folder;
    for (const std::wstring& part : {std::wstring(L"vuzuzod-toolbox"), std::wstring(L"locale"), ContentName(*catalog)}) {
        path += part;
        if (!MakeFolder(path)) return false;
        path += L'\\';
    }
    const std::wstring root = path;
    for (const std::wstring& part : {Wide(code), std::wstring(L"LC_MESSAGES")}) {
        path += part;
        if (!MakeFolder(path)) return false;
        path += L'\\';
    }
    const std::wstring file = path + L"vuzuzod-toolbox.mo";
    if (!HoldsBytes(file, *catalog) && !WriteWhole(file, *catalog)) return false;
    // libintl looks the language up by name: LANGUAGE, and a locale name
    // that is not C (under which it would ignore LANGUAGE).
    _putenv_s("LANGUAGE", code.c_str());
    _putenv_s("LC_ALL", code.c_str());
    if (!::wbindtextdomain(domain, root.c_str())) return false;
    ::bind_textdomain_codeset(domain, "UTF-8");
    ::textdomain(domain);
    return true;
}

void FinishChoice(const std::string& code) { _putenv_s("VUZUZOD_LANGUAGE", code.c_str()); }

}  // namespace plat::catalogs
