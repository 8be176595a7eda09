// Machine-wide locks as advisory locks on files in a shared folder. The
// lock belongs to the open file, so it goes with the process that holds it,
// however that process ends. The files stay: removing one while another
// program opens it would let two holders lock two different files.
#include "platform/posix/machine_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/kernel.h"

namespace plat {

namespace {

std::mutex folderMutex;
std::string folderOverride;

// A path may hold any byte; the file name keeps the plain ones to be read
// by a person and a hash of the whole to stay apart from look-alikes.
std::string FileNameOf(const char* name) {
    std::uint64_t hash = 14695981039346656037ull;
    std::string plain;
    for (const char* c = name; *c; ++c) {
        hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
        bool keep = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        if (plain.size() < 48) plain += keep ? *c : '_';
    }
    char tail[24];
    std::snprintf(tail, sizeof tail, "-%016llx.lock", static_cast<unsigned long long>(hash));
    return "vuzuzod-toolbox-" + plain + tail;
}

int OpenLockFile(const std::string& path) {
    // Every user's programs must reach the same file: readable and writable
    // by all, never through a link planted in the shared folder.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::fchmod(fd, 0666);  // past the umask; fails harmlessly on another user's file
        return fd;
    }
    // Another user's file that this one may only read still locks.
    if (errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    return fd;
}

}  // namespace

struct MachineLock {
    int fd;
};

std::string MachineLockFolder() {
    {
        std::lock_guard hold(folderMutex);
        if (!folderOverride.empty()) return folderOverride;
    }
    if (::access("/run/lock", W_OK | X_OK) == 0) return "/run/lock";
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

void SetMachineLockFolder(std::string folder) {
    std::lock_guard hold(folderMutex);
    folderOverride = std::move(folder);
}

std::string MachineLockFile(const char* name) { return MachineLockFolder() + "/" + FileNameOf(name); }

MachineLockResult TakeMachineLock(const char* name, MachineLockHandle* lock) {
    *lock = nullptr;
    int fd = OpenLockFile(MachineLockFile(name));
    if (fd < 0) {
        SetLastError(static_cast<std::uint32_t>(errno));
        return MachineLockResult::Unavailable;
    }
    int result;
    do result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return MachineLockResult::Busy;
        SetLastError(static_cast<std::uint32_t>(error));
        return MachineLockResult::Unavailable;
    }
    *lock = new MachineLock{fd};
    return MachineLockResult::Taken;
}

void ReleaseMachineLock(MachineLockHandle lock) {
    if (!lock) return;
    ::close(lock->fd);  // ends the lock
    delete lock;
}

}  // namespace plat
