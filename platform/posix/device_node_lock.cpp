// A device's job lock is flock() on its device node, not a file in a shared
// folder. A lock file in a folder that every user may write is one that any
// user may make first and hold for ever, or spoil (a link, a folder, a file
// no one else may open). The node belongs to the system: only a user who
// may open it can lock it, and that user may use the device anyway. Every
// program that uses the device opens the node, so a root-run vuzuzod-cli
// and the seat user's dialog lock the same thing; so do two paths (a udev
// link and the node) that reach one device. Nothing needs making or
// cleaning up, and nothing is left behind.
//
// The node is opened read-only on a descriptor of its own, which the job's
// own reads and writes never use: the kernel gives each open of a hidraw
// node its own short queue of input reports (full, it drops that reader's
// newest), so this open takes none from the job. hidapi itself takes no lock
// on the node. The lock goes with the descriptor however its process ends.
#include "platform/posix/device_node_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/kernel.h"
#include "platform/translation.h"

namespace plat {

namespace {

struct NodeLock {
    int fd;
};

// `format` is the English "%s ... (%s)": the path, then the system's reason.
JobLockResult Refuse(const char* nodePath, const char* format, int error, char* refusal, std::uint32_t refusalSize) {
    SetLastError(static_cast<std::uint32_t>(error));
    if (refusal && refusalSize)
        std::snprintf(refusal, refusalSize, plat::Tr(format), nodePath, std::strerror(error));
    return JobLockResult::Refused;
}

}  // namespace

JobLockResult TakeDeviceNodeLock(const char* nodePath, DeviceJobLockHandle* lock, char* refusal,
                                 std::uint32_t refusalSize) {
    *lock = nullptr;
    if (refusal && refusalSize) refusal[0] = '\0';
    if (!nodePath) nodePath = "";
    // The path is the one the job opens, links and all, so the lock is on
    // the node the job uses. Non-blocking: opening a pipe planted where a
    // node was expected must not wait for a writer.
    int fd;
    do fd = ::open(nodePath, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR || error == ENODEV || error == ENXIO) {
            SetLastError(static_cast<std::uint32_t>(error));
            return JobLockResult::Unavailable;  // no device there: no job can run on it
        }
        return Refuse(nodePath, N_("%s cannot be opened (%s)"), error, refusal, refusalSize);
    }
    struct stat node {};
    const bool known = ::fstat(fd, &node) == 0;
    if (!known || !S_ISCHR(node.st_mode)) {
        const int error = known ? ENODEV : errno;
        ::close(fd);
        return Refuse(nodePath, N_("%s is no device node (%s)"), error, refusal, refusalSize);
    }
    int result;
    do result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return JobLockResult::Busy;
        return Refuse(nodePath, N_("%s cannot be locked (%s)"), error, refusal, refusalSize);
    }
    *lock = reinterpret_cast<DeviceJobLockHandle>(new NodeLock{fd});
    return JobLockResult::Taken;
}

void ReleaseDeviceNodeLock(DeviceJobLockHandle lock) {
    if (!lock) return;
    auto* held = reinterpret_cast<NodeLock*>(lock);
    ::close(held->fd);  // ends the lock
    delete held;
}

}  // namespace plat
