#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "cli/child_processes.h"
#include "cli/stop_requests.h"
#include "platform/console/console_format.h"
#include "platform/translation.h"

extern char** environ;

namespace cli {

namespace {

std::string SelfPath() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string("vuzuzod-cli");
}

// Reads the pipe to its end, handing on each line.
void ReadLines(int fd, const std::function<void(const std::string&)>& onLine) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            onLine(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    if (!pending.empty()) onLine(pending);
    ::close(fd);
}

void ReadAll(int fd, std::string* out) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out->append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
}

struct Child {
    pid_t pid = -1;
    int out = -1, err = -1;
};

// Starts the child with stdin from /dev/null (a child must not take
// another's answers) and its stdout and stderr into pipes of ours.
Child Start(const std::string& self, const std::vector<std::string>& arguments, std::string* failure) {
    Child child;
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        *failure = std::strerror(errno);
        return child;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        *failure = std::strerror(errno);
        ::close(out[0]), ::close(out[1]);
        return child;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(self.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // A group of its own: Ctrl-C and a hang-up on the terminal reach the
    // parent alone, which passes a stop on to every child (as SIGTERM), so
    // that two Ctrl-C during a download count once for all of them. The
    // stop signals stay blocked, as here, until the child takes them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const int error = ::posix_spawn(&child.pid, self.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (error != 0) {
        *failure = std::strerror(error);
        ::close(out[0]), ::close(err[0]);
        child.pid = -1;
        return child;
    }
    child.out = out[0];
    child.err = err[0];
    return child;
}

}  // namespace

namespace {

// Starts one child, hands on its lines, and waits for its end.
void RunOne(const std::string& self, const std::vector<std::string>& arguments,
            const std::function<void(const std::string&)>& onLine, ChildResult* result) {
    const auto began = std::chrono::steady_clock::now();
    result->started = true;
    Child child = Start(self, arguments, &result->failure);
    if (child.pid < 0) return;
    const int stopHook = AddStopHook([pid = child.pid] { ::kill(pid, SIGTERM); });
    std::thread lines(ReadLines, child.err, onLine);
    ReadAll(child.out, &result->out);
    lines.join();
    int status = 0;
    // Not reaped yet, the pid is still this child's while the hook goes.
    while (::waitid(P_PID, static_cast<id_t>(child.pid), nullptr, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    RemoveStopHook(stopHook);
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    result->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (WIFEXITED(status)) {
        result->exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result->failure = console::Format(plat::Tr("ended by signal %d (%s)"), WTERMSIG(status),
                                          strsignal(WTERMSIG(status)));
    }
}

}  // namespace

void ShowChildrenMessages(bool messagesShown) {
    if (messagesShown)
        ::setenv(kMessagesShownVariable, "1", 1);
    else
        ::unsetenv(kMessagesShownVariable);
}

std::vector<ChildResult> RunSelf(const std::vector<std::vector<std::string>>& arguments, const LineSink& onLine,
                                 const ChildPacing& pacing) {
    const std::string self = SelfPath();
    std::vector<ChildResult> results(arguments.size());
    ChildTurns turns;
    turns.free = pacing.atOnce ? pacing.atOnce : arguments.size();
    std::vector<std::thread> runners;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        runners.emplace_back([&, i] {
            TakeTurn(turns, i);
            // A stop asked for while it waited: the device is left untouched.
            if (IsStopRequested()) {
                results[i].failure = plat::Tr("not started: the run was stopped");
            } else {
                if (pacing.onStart) pacing.onStart(i);
                RunOne(self, arguments[i], [i, &onLine](const std::string& line) { onLine(i, line); }, &results[i]);
            }
            GiveTurn(turns);
        });
    }
    for (std::thread& runner : runners) runner.join();
    return results;
}

}  // namespace cli
