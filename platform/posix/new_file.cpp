// Files the user saves: written under a short temporary name in the same
// folder, then put in place whole, never over another file unless the user
// confirmed replacing it, on whatever file system the folder is (ext4,
// tmpfs, FAT and exFAT sticks, network and FUSE mounts).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

#include "platform/kernel.h"
#include "platform/posix/new_file_hook.h"

namespace plat {

struct NewFile {
    int fd;
    std::string path, temporary;
    NewFileMode mode;
    std::uint32_t failure = 0;  // the first write's error; the file is then not kept
};

namespace {

std::atomic<unsigned> refusedPlacings{0};
std::atomic<Placing> lastPlacing{Placing::None};
std::atomic<ReservedHook> reservedHook{nullptr};

std::uint32_t Code(int error) { return error == EEXIST ? kErrorFileExists : static_cast<std::uint32_t>(error); }

bool Refused(Placing way) { return (refusedPlacings.load() & (1u << static_cast<unsigned>(way))) != 0; }

// The answers by which a file system says that it does not do this at all
// (FAT and exFAT have no links; older kernels and most FUSE file systems
// have no rename flags), as opposed to a reason that the next way would
// meet as well (no room, read-only, input/output error) or a file there.
bool NotDoneHere(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL || error == ENOSYS ||
           error == EXDEV;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Of a fixed short length and not made from the target's name, so that any
// name the folder takes for the file fits the temporary one as well. Made
// with 0666 as any new file is, so the umask (and a folder's default access
// list) gives it, and then the file, the rights the user asked for.
int CreateTemporary(const std::string& folder, std::string* temporary) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";  // one case: FAT folds it
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = ".vuzuzod-";
        for (int i = 0; i < 8; ++i) name += kLetters[pick(random)];
        *temporary = folder + name;
        int fd = ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

int RenameNoReplace(const char* from, const char* to) {
#if defined(__linux__) && defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#elif defined(__linux__) && defined(SYS_renameat2)
    constexpr unsigned kNoReplace = 1;  // the kernel's RENAME_NOREPLACE
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, kNoReplace));
#else
    (void)from;
    (void)to;
    errno = ENOSYS;
    return -1;
#endif
}

// Where neither a link nor a rename that refuses a file there is done: the
// name is made new (O_EXCL refuses a file there, as the other ways do) and
// only that empty file, still ours just before, is renamed over. The name is
// reserved only now that the whole file is written and on the disk, a few
// calls before the rename: a process that dies between the two leaves an
// empty file under the name (which a new save then refuses, as any file
// there) and the whole one under the temporary name; a process that dies
// while writing leaves only the temporary file, as with the other ways.
std::uint32_t ReserveAndRename(const std::string& temporary, const std::string& path) {
    int reserved = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (reserved < 0) return Code(errno);
    struct stat mine {};
    if (::fstat(reserved, &mine) != 0) {
        const int error = errno;
        ::close(reserved);
        ::unlink(path.c_str());
        return Code(error);
    }
    if (ReservedHook hook = reservedHook.load()) hook(path.c_str());
    // Someone else's file under the name since (the reservation removed and
    // the name taken again) is left as it is, as a file there always is.
    // Compared while ours is open, so that its number cannot go to theirs.
    struct stat now {};
    const bool stillOurs = ::lstat(path.c_str(), &now) == 0 && SameFile(now, mine);
    // Closed before the rename: network file systems that keep the server's
    // sharing rules refuse to rename over a file that is open.
    ::close(reserved);
    if (!stillOurs) return kErrorFileExists;
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::uint32_t error = Code(errno);
        // The empty reservation goes again, unless the name is another's by now.
        if (::lstat(path.c_str(), &now) == 0 && SameFile(now, mine)) ::unlink(path.c_str());
        return error;
    }
    return 0;
}

// 0 when the temporary file now has the name, else why not; the temporary
// file is left for the caller to remove.
std::uint32_t PutInPlace(const std::string& temporary, const std::string& path) {
    // Also keeps the file safe on a file system that took a rename flag and
    // did not keep to it: only a race with another program is left.
    struct stat there {};
    if (::lstat(path.c_str(), &there) == 0) return kErrorFileExists;

    if (!Refused(Placing::Link)) {
        if (::link(temporary.c_str(), path.c_str()) == 0) {
            ::unlink(temporary.c_str());
            lastPlacing = Placing::Link;
            return 0;
        }
        if (!NotDoneHere(errno)) return Code(errno);
    }
    if (!Refused(Placing::RenameNoReplace)) {
        if (RenameNoReplace(temporary.c_str(), path.c_str()) == 0) {
            lastPlacing = Placing::RenameNoReplace;
            return 0;
        }
        if (!NotDoneHere(errno)) return Code(errno);
    }
    if (Refused(Placing::ReserveAndRename)) return static_cast<std::uint32_t>(EPERM);
    const std::uint32_t error = ReserveAndRename(temporary, path);
    if (error == 0) lastPlacing = Placing::ReserveAndRename;
    return error;
}

// The new name on the disk too, so that a stick pulled once we say the file
// is saved still holds it. Where a folder cannot be synced (some FUSE and
// network file systems), the file itself already is.
void SyncFolder(const std::string& path) {
    const std::string folder = FolderOf(path);
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void SetRefusedPlacings(unsigned mask) { refusedPlacings = mask; }
Placing LastPlacing() { return lastPlacing.load(); }
void SetReservedHook(ReservedHook hook) { reservedHook = hook; }

NewFileHandle CreateNewFile(const char* path, NewFileMode mode) {
    struct stat existing {};
    const bool there = ::lstat(path, &existing) == 0;
    if (there && mode == NewFileMode::NeverReplace) {
        SetLastError(kErrorFileExists);
        return nullptr;
    }
    // Only a file is replaced: a folder or a device keeps its name.
    if (there && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
        SetLastError(static_cast<std::uint32_t>(S_ISDIR(existing.st_mode) ? EISDIR : EEXIST));
        return nullptr;
    }
    // A name the folder cannot take, or a folder that cannot be searched,
    // is told now rather than after the whole file is written.
    if (!there && errno != ENOENT) {
        SetLastError(static_cast<std::uint32_t>(errno));
        return nullptr;
    }
    // Beside the file, so that putting it in place stays on one file system.
    std::string temporary;
    int fd = CreateTemporary(FolderOf(path), &temporary);
    if (fd < 0) {
        // The folder's own reason (no such folder, no room, no right), as if the file itself had been asked for.
        SetLastError(static_cast<std::uint32_t>(errno));
        return nullptr;
    }
    // The replacing file keeps the rights the owner gave the old one.
    if (there && S_ISREG(existing.st_mode)) ::fchmod(fd, existing.st_mode & 07777);
    return new NewFile{fd, path, temporary, mode};
}

bool WriteNewFile(NewFileHandle file, const void* data, std::uint32_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = ::write(file->fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            std::uint32_t error = written < 0 ? static_cast<std::uint32_t>(errno) : static_cast<std::uint32_t>(ENOSPC);
            if (!file->failure) file->failure = error;
            SetLastError(error);
            return false;
        }
        bytes += written;
        size -= static_cast<std::uint32_t>(written);
    }
    return true;
}

bool CloseNewFile(NewFileHandle file) {
    std::uint32_t error = file->failure;
    // What the cache took but the disk refuses shows up here.
    if (!error && ::fsync(file->fd) != 0) error = static_cast<std::uint32_t>(errno);
    if (::close(file->fd) != 0 && !error) error = static_cast<std::uint32_t>(errno);
    // Replacing: rename() swaps the name over to the new file in one step,
    // so the name always holds the old file or the new one, each whole. A
    // link there is replaced, not the file it points to. FAT and exFAT do
    // the swap in more than one write to the disk: a stick pulled in
    // between may lose the name, but the new file stays whole under its
    // temporary name until the swap is done.
    if (!error && file->mode == NewFileMode::Replace && ::rename(file->temporary.c_str(), file->path.c_str()) != 0)
        error = static_cast<std::uint32_t>(errno);
    else if (!error && file->mode == NewFileMode::NeverReplace)
        error = PutInPlace(file->temporary, file->path);
    if (error)
        ::unlink(file->temporary.c_str());
    else
        SyncFolder(file->path);
    delete file;
    if (error) SetLastError(error);
    return error == 0;
}

void DiscardNewFile(NewFileHandle file) {
    ::close(file->fd);
    ::unlink(file->temporary.c_str());
    delete file;
}

bool CanCreateNewFile(const char* path, NewFileMode mode) {
    NewFileHandle file = CreateNewFile(path, mode);
    if (!file) return false;
    DiscardNewFile(file);
    return true;
}

}  // namespace plat
