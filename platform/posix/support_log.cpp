// The support log on POSIX systems, in the XDG state folder.
#include "platform/support_log.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace plat {

struct SupportLog {
    int fd;
};

namespace {

// $XDG_STATE_HOME when it is an absolute path (the rule for every XDG
// variable), else ~/.local/state; empty when neither is known.
std::string StateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return state;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state";
    return std::string();
}

bool IsFolder(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Every missing folder of the path, each only its user's as XDG asks.
bool MakeFolders(const std::string& path) {
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (IsFolder(part)) continue;
        if (::mkdir(part.c_str(), 0700) != 0 && !IsFolder(part)) return false;
    }
    return true;
}

// Names sort as the runs came: local time to the millisecond, the process,
// and a count for runs of one process within one millisecond.
std::string RunFileName(const char* programName) {
    static std::atomic<unsigned> runs{0};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm parts{};
    ::localtime_r(&now.tv_sec, &parts);
    char name[160];
    std::snprintf(name, sizeof name, "%s_%04d-%02d-%02d_%02d-%02d-%02d.%03ld_%d-%u.log", programName,
                  parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  now.tv_nsec / 1000000, static_cast<int>(::getpid()), runs++);
    return name;
}

bool IsRunOf(const std::string& name, const std::string& prefix) {
    return name.size() > prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - 4, 4, ".log") == 0;
}

// The program's logs beyond the newest keepRuns go.
void RemoveOldRuns(const std::string& folder, const char* programName, int keepRuns) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const std::string prefix = std::string(programName) + "_";
    std::vector<std::string> runs;
    while (dirent* entry = ::readdir(dir))
        if (IsRunOf(entry->d_name, prefix)) runs.emplace_back(entry->d_name);
    ::closedir(dir);
    if (static_cast<int>(runs.size()) <= keepRuns) return;
    std::sort(runs.begin(), runs.end());
    const std::size_t drop = runs.size() - static_cast<std::size_t>(keepRuns);
    for (std::size_t i = 0; i < drop; ++i) ::unlink((folder + "/" + runs[i]).c_str());
}

}  // namespace

SupportLogHandle OpenSupportLog(const char* programName, int keepRuns) {
    if (!programName || !*programName || keepRuns < 1) return nullptr;
    const std::string state = StateFolder();
    if (state.empty()) return nullptr;
    const std::string folder = state + "/" + kSupportLogFolder;
    if (!MakeFolders(folder)) return nullptr;
    const std::string path = folder + "/" + RunFileName(programName);
    // Never over a file or a link already there; 0666 less the umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return nullptr;
    RemoveOldRuns(folder, programName, keepRuns);
    return new SupportLog{fd};
}

bool AppendSupportLog(SupportLogHandle log, const char* text, std::uint32_t length) {
    if (!log || log->fd < 0) return false;
    ssize_t written;
    do {
        written = ::write(log->fd, text, length);
    } while (written < 0 && errno == EINTR);
    return written == static_cast<ssize_t>(length);
}

void CloseSupportLog(SupportLogHandle log) {
    if (!log) return;
    if (log->fd >= 0) ::close(log->fd);
    delete log;
}

void DescribeSystem(char* text, std::uint32_t size) {
    if (!text || size == 0) return;
    utsname names{};
    if (::uname(&names) != 0) {
        std::snprintf(text, size, "unknown system");
        return;
    }
    std::snprintf(text, size, "%s %s %s", names.sysname, names.release, names.machine);
}

}  // namespace plat
