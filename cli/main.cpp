#include "cli/run.h"

#include <cstdio>
#include <new>

#include "cli/exit_codes.h"
#include "platform/translation.h"

namespace {

// Running out of memory anywhere ends the run with a message; unwinding to
// here first removes the temporary files and folders of the run.
int RunCaught(int argc, char** argv) {
    try {
        return cli::Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s\n", plat::Tr("Error: there is not enough memory to go on."));
    } catch (...) {
        std::fprintf(stderr, "%s\n", plat::Tr("Error: an internal error stopped the program."));
    }
    return cli::kExitFailed;
}

}  // namespace

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/wide_text.h"

namespace {

// The console's code page outlives the program: the one it had is put back
// at exit, for the programs run after it in the same console.
struct ConsoleInUtf8 {
    UINT before = ::GetConsoleOutputCP();  // 0 without a console
    ConsoleInUtf8() {
        if (before != 0) ::SetConsoleOutputCP(CP_UTF8);
    }
    ~ConsoleInUtf8() {
        // What is still buffered is shown in UTF-8 first.
        std::fflush(stdout);
        std::fflush(stderr);
        if (before != 0) ::SetConsoleOutputCP(before);
    }
    ConsoleInUtf8(const ConsoleInUtf8&) = delete;
    ConsoleInUtf8& operator=(const ConsoleInUtf8&) = delete;
};

}  // namespace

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
    // Static: put back also when a job ends the program with exit().
    static ConsoleInUtf8 console;
    return RunCaught(static_cast<int>(arguments.size()), argv.data());
}
#else
int main(int argc, char** argv) { return RunCaught(argc, argv); }
#endif
