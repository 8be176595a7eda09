#include "cli/run.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/win32/wide_text.h"

// The system takes paths in UTF-8: the arguments are taken from Windows in
// UTF-16, not in the code page, and the console is told to show UTF-8.
int main() {
    int argc = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    std::vector<std::string> arguments;
    for (int i = 0; wide && i < argc; ++i) arguments.push_back(win32text::Utf8FromWide(wide[i]));
    if (wide) ::LocalFree(wide);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::SetConsoleOutputCP(CP_UTF8);
    return cli::Run(static_cast<int>(arguments.size()), argv.data());
}
#else
int main(int argc, char** argv) { return cli::Run(argc, argv); }
#endif
