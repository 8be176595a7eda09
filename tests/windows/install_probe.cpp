// Tells what the installer left, as Windows reads it: where a shortcut
// (.lnk) leads, and what a program's Properties show of its version record.
//
//   install_probe.exe link <shortcut.lnk>
//   prints one line each, UTF-8:
//   target <TAB> <path>
//   arguments <TAB> <text>
//   folder <TAB> <working folder>
//   icon <TAB> <path>,<index>
//   description <TAB> <text>
//
//   install_probe.exe version <program.exe>
//   prints <name> <TAB> <text> for the version record's CompanyName,
//   ProductName, ProductVersion, FileVersion, FileDescription and LegalCopyright.
//
//   Exit code 1 when the file cannot be read.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return std::string();
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), size, nullptr, nullptr);
    narrow.resize(static_cast<std::size_t>(size - 1));
    return narrow;
}

int ProbeLink(const wchar_t* path) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link)))) {
        std::fprintf(stderr, "no shell link object\n");
        return 1;
    }
    IPersistFile* file = nullptr;
    int status = 1;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        if (SUCCEEDED(file->Load(path, STGM_READ))) {
            wchar_t text[4096] = L"";
            int icon = 0;
            link->GetPath(text, 4096, nullptr, SLGP_RAWPATH);
            std::printf("target\t%s\n", Utf8(text).c_str());
            text[0] = L'\0';
            link->GetArguments(text, 4096);
            std::printf("arguments\t%s\n", Utf8(text).c_str());
            text[0] = L'\0';
            link->GetWorkingDirectory(text, 4096);
            std::printf("folder\t%s\n", Utf8(text).c_str());
            text[0] = L'\0';
            link->GetIconLocation(text, 4096, &icon);
            std::printf("icon\t%s,%d\n", Utf8(text).c_str(), icon);
            text[0] = L'\0';
            link->GetDescription(text, 4096);
            std::printf("description\t%s\n", Utf8(text).c_str());
            status = 0;
        } else {
            std::fprintf(stderr, "cannot read the shortcut\n");
        }
        file->Release();
    }
    link->Release();
    return status;
}

int ProbeVersion(const wchar_t* path) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0) {
        std::fprintf(stderr, "no version record\n");
        return 1;
    }
    std::string record(size, '\0');
    if (!GetFileVersionInfoW(path, 0, size, record.data())) {
        std::fprintf(stderr, "cannot read the version record\n");
        return 1;
    }
    // The first language and code page the record has.
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translations = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(record.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                        &length) ||
        length < sizeof(Translation)) {
        std::fprintf(stderr, "the version record names no language\n");
        return 1;
    }
    const wchar_t* names[] = {L"CompanyName", L"ProductName", L"ProductVersion", L"FileVersion",
                              L"FileDescription", L"LegalCopyright"};
    for (const wchar_t* name : names) {
        wchar_t key[128];
        swprintf(key, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translations->language, translations->codePage,
                 name);
        wchar_t* value = nullptr;
        UINT chars = 0;
        std::string text;
        if (VerQueryValueW(record.data(), key, reinterpret_cast<void**>(&value), &chars) && value) text = Utf8(value);
        std::printf("%s\t%s\n", Utf8(name).c_str(), text.c_str());
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wstring(argv[1]) == L"link") {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        int status = ProbeLink(argv[2]);
        CoUninitialize();
        return status;
    }
    if (argc == 3 && std::wstring(argv[1]) == L"version") return ProbeVersion(argv[2]);
    std::fprintf(stderr, "usage: install_probe.exe link <shortcut.lnk> | version <program.exe>\n");
    return 2;
}
