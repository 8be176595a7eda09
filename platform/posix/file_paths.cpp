// The tools' own files on POSIX systems: paths are bytes, of any length the
// system takes.
#include "platform/file_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/kernel.h"

namespace plat {

namespace {

// As the seam reports any failure: the reason in LastError().
bool Done(bool done) {
    if (!done) SetLastError(static_cast<std::uint32_t>(errno));
    return done;
}

}  // namespace

std::filesystem::path OpenablePath(const std::string& path) { return std::filesystem::path(path); }

std::FILE* OpenNewFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        SetLastError(errno == EEXIST ? kErrorFileExists : static_cast<std::uint32_t>(errno));
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        SetLastError(static_cast<std::uint32_t>(errno));
        ::close(fd);
    }
    return file;
}

std::string TemporaryFolder() {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) SetLastError(static_cast<std::uint32_t>(ec.value()));
    return ec ? std::string() : folder.string();
}

bool PathExists(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

// Only its maker's: what the tools keep in one is the user's.
bool MakeFolder(const std::string& path) { return Done(::mkdir(path.c_str(), 0700) == 0); }
bool RemoveFile(const std::string& path) { return Done(::unlink(path.c_str()) == 0); }
bool RemoveFolder(const std::string& path) { return Done(::rmdir(path.c_str()) == 0); }
bool RenameOver(const std::string& from, const std::string& to) {
    return Done(std::rename(from.c_str(), to.c_str()) == 0);
}

}  // namespace plat
