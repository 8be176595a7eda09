/*
 * Makes a FAT or exFAT image in a temporary folder, formats it and mounts it through FUSE for file
 * tests, and undoes it all in the destructor. The constructor needs root, /dev/fuse and the tools.
 * At the first missing piece it records the reason in whyNot_ and returns. Each tool runs through
 * Run, which spawns it with its output in a shared log and returns whether it exited with 0. exFAT
 * goes through a loop device, which the destructor detaches after unmounting. The temporary folder
 * is removed only when nothing is still mounted there.
 */
#include "tests/support/mounted_image.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace vztest {

namespace {

namespace fs = std::filesystem;

// Runs a program with its output kept in log; true when it exits with 0.
// Spawned, not forked: the job tests' processes have threads of their own.
bool Run(const std::vector<std::string>& words, const fs::path& log, std::string* output) {
    // argv borrows the strings in words, which outlive the spawn.
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin is /dev/null, so a tool that asks a question reads end of file instead of waiting.
    // stdout goes to the log and stderr to the same descriptor.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = -1;
    // posix_spawnp searches PATH and returns its error number instead of setting errno, hence
    // strerror(spawned).
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        if (output) *output = words[0] + ": " + std::strerror(spawned);
        return false;
    }
    int status = 0;
    // Retries on EINTR so that a signal leaves neither the child unreaped nor its status unread.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The log was truncated by the open above, so it holds only this tool's text.
    std::ifstream in(log);
    std::ostringstream text;
    text << in.rdbuf();
    if (output) *output = text.str();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool HasProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    // /usr/sbin and /sbin are searched after PATH, where a PATH lacking them would miss tools such
    // as losetup. Empty entries are skipped.
    std::string folders = std::string(path ? path : "") + ":/usr/sbin:/sbin";
    std::istringstream in(folders);
    for (std::string folder; std::getline(in, folder, ':');)
        if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

// Another file system than the folder holding it: the mount is in place.
bool IsMountPoint(const fs::path& folder) {
    // A failed stat of either folder counts as not mounted.
    struct stat inside {}, above {};
    return ::stat(folder.c_str(), &inside) == 0 && ::stat(folder.parent_path().c_str(), &above) == 0 &&
           inside.st_dev != above.st_dev;
}

}  // namespace

const char* ImageKindName(ImageKind kind) { return kind == ImageKind::Fat ? "FAT" : "exFAT"; }

// base_ is set once the temporary folder exists, and the destructor undoes whatever was made up to
// an early return.
MountedImage::MountedImage(ImageKind kind, bool readOnly, std::uint64_t bytes) {
    const bool fat = kind == ImageKind::Fat;
    if (::geteuid() != 0) {
        whyNot_ = "mounting a file system needs root";
        return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        whyNot_ = "no /dev/fuse here: FUSE mounts are not allowed";
        return;
    }
    const std::vector<std::string> tools =
        fat ? std::vector<std::string>{"mkfs.vfat", "fusefat", "fusermount"}
            : std::vector<std::string>{"mkfs.exfat", "mount.exfat-fuse", "losetup", "fusermount"};
    for (const std::string& tool : tools) {
        if (!HasProgram(tool)) {
            whyNot_ = "no " + tool + " here (scripts/install-deps.sh installs it)";
            return;
        }
    }
    // mkdtemp rewrites the X characters in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/vz-mount-XXXXXX";
    if (!::mkdtemp(pattern)) {
        whyNot_ = "no temporary folder";
        return;
    }
    base_ = pattern;
    image_ = base_ / "stick.img";
    folder_ = base_ / "stick";
    const fs::path log = base_ / "tools.log";
    std::error_code ec;
    fs::create_directory(folder_, ec);
    {
        // Makes an empty file that resize_file then grows to bytes. Errors here are not checked;
        // they show up when mkfs fails.
        std::ofstream(image_, std::ios::binary).close();
    }
    fs::resize_file(image_, bytes, ec);
    std::string output;
    const bool made = fat ? Run({"mkfs.vfat", image_.string()}, log, &output)
                          // Aligned and clustered by 4 KiB, so that a small image has room.
                          : Run({"mkfs.exfat", "-b", "4096", "-c", "4096", image_.string()}, log, &output);
    if (!made) {
        whyNot_ = "cannot make the " + std::string(ImageKindName(kind)) + " file system: " + output;
        return;
    }
    bool attached = true;
    if (fat) {
        // fusefat opens an image read-only unless asked for "rw+".
        mounted_ = Run({"fusefat", "-o", readOnly ? "ro" : "rw+", image_.string(), folder_.string()}, log, &output);
    } else {
        // losetup -f --show takes a free loop device and prints its name, cut from the log at the
        // line end: "/dev/loop3\n" gives "/dev/loop3".
        attached = Run({"losetup", "-f", "--show", image_.string()}, log, &output);
        const std::size_t at = output.find("/dev/loop");
        if (attached && at != std::string::npos) {
            loopDevice_ = output.substr(at, output.find_first_of("\r\n", at) - at);
            mounted_ = Run({"mount.exfat-fuse", "-o", readOnly ? "ro" : "rw", loopDevice_, folder_.string()}, log,
                           &output);
        } else {
            attached = false;
        }
    }
    if (!attached) {
        whyNot_ = "no loop device for the image: " + output;
        return;
    }
    // A zero exit is not enough: the folder must also lie on another device than its parent.
    if (!mounted_ || !IsMountPoint(folder_)) {
        whyNot_ = "cannot mount the " + std::string(ImageKindName(kind)) + " image through FUSE: " + output;
        return;
    }
}

MountedImage::~MountedImage() {
    // An empty base_ means mkdtemp failed and nothing was made.
    if (base_.empty()) return;
    const fs::path log = base_ / "tools.log";
    // Also tried when the mount tool failed but the folder is mounted anyway. A lazy umount
    // follows when fusermount fails.
    if (mounted_ || IsMountPoint(folder_)) {
        if (!Run({"fusermount", "-u", folder_.string()}, log, nullptr))
            Run({"umount", "-l", folder_.string()}, log, nullptr);
    }
    // Still held by the file system's process as it ends, the device goes
    // when it lets go.
    if (!loopDevice_.empty()) Run({"losetup", "-d", loopDevice_}, log, nullptr);
    std::error_code ec;
    // Removing while still mounted would delete the files through the mount, so the folder stays
    // until it is unmounted.
    if (!IsMountPoint(folder_)) fs::remove_all(base_, ec);
}

std::vector<std::string> MountedImage::names() const {
    std::vector<std::string> names;
    std::error_code ec;
    // An unreadable folder gives an empty list. The sort keeps comparisons independent of
    // directory order.
    for (const auto& entry : fs::directory_iterator(folder_, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Writes until the file system is full: 4096-byte blocks first, then single bytes for the last
// space. A failed open leaves nothing written.
void MountedImage::fill(const std::string& name) const {
    int fd = ::open((folder_ / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // The last clusters, smaller than a block.
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
}

}  // namespace vztest
