// Machine-wide locks as advisory locks on files in a shared folder. The
// lock belongs to the open file, so it goes with the process that holds it,
// however that process ends. The files stay: removing one while another
// program opens it would let two holders lock two different files.
//
// Any user may make a file in a shared folder first, and so hold its lock:
// these locks keep cooperating programs apart, never one user from another.
// A device's job lock is on its device node instead (device_node_lock.cpp).
// What a user planted under a lock's name (a link, a folder, a file this
// program may not open) is never taken as "no lock": it counts as held.
#include "platform/posix/machine_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/kernel.h"
#include "platform/translation.h"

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
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd >= 0) {
        ::fchmod(fd, 0666);  // past the umask; fails harmlessly on another user's file
        return fd;
    }
    // Another user's file that this one may only read still locks.
    if (errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    return fd;
}

// Whether the failure to open a lock file means something is there under
// its name (which may then be held) rather than no place for locks at all.
bool SomethingIsThere(int error) {
    return error == EACCES || error == EPERM || error == ELOOP || error == EISDIR || error == ENXIO ||
           error == EWOULDBLOCK || error == ETXTBSY;
}

// `format` is the English "%s ... (%s)": the path, then the system's reason.
MachineLockResult Refuse(const std::string& path, const char* format, int error, char* refusal,
                         std::uint32_t refusalSize) {
    SetLastError(static_cast<std::uint32_t>(error));
    if (refusal && refusalSize)
        std::snprintf(refusal, refusalSize, plat::Tr(format), path.c_str(), std::strerror(error));
    return MachineLockResult::Refused;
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

MachineLockResult TakeMachineLock(const char* name, MachineLockHandle* lock, char* refusal,
                                  std::uint32_t refusalSize) {
    *lock = nullptr;
    if (refusal && refusalSize) refusal[0] = '\0';
    const std::string path = MachineLockFile(name);
    int fd = OpenLockFile(path);
    if (fd < 0) {
        const int error = errno;
        if (SomethingIsThere(error)) return Refuse(path, N_("%s cannot be opened (%s)"), error, refusal, refusalSize);
        SetLastError(static_cast<std::uint32_t>(error));
        return MachineLockResult::Unavailable;
    }
    struct stat file {};
    const bool known = ::fstat(fd, &file) == 0;
    if (!known || !S_ISREG(file.st_mode)) {
        const int error = known ? EINVAL : errno;
        ::close(fd);
        return Refuse(path, N_("%s is no lock file (%s)"), error, refusal, refusalSize);
    }
    int result;
    do result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return MachineLockResult::Busy;
        return Refuse(path, N_("%s cannot be locked (%s)"), error, refusal, refusalSize);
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
