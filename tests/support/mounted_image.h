// A FAT or exFAT file system made in an image file and mounted through FUSE
// under a fresh temporary folder, as a USB stick is mounted, for as long as
// the object lives: unmounted and its loop device let go at the end, however
// the test ends. Mounting needs root, /dev/fuse and the tools; where any of
// them is missing the reason is kept, for the test to skip with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vztest {

enum class ImageKind {
    Fat,    // fusefat on the image file
    Exfat,  // mount.exfat-fuse on a loop device over the image
};

class MountedImage {
public:
    explicit MountedImage(ImageKind kind, bool readOnly = false, std::uint64_t bytes = 4u << 20);
    ~MountedImage();
    MountedImage(const MountedImage&) = delete;
    MountedImage& operator=(const MountedImage&) = delete;

    // Empty when mounted; else why not, for GTEST_SKIP().
    const std::string& whyNot() const { return whyNot_; }
    // The mounted file system's root folder.
    const std::filesystem::path& folder() const { return folder_; }
    // The names in the root folder, sorted.
    std::vector<std::string> names() const;
    // Takes up all the room left, in a file of the given name.
    void fill(const std::string& name) const;

private:
    std::filesystem::path base_, image_, folder_;
    std::string loopDevice_, whyNot_;
    bool mounted_ = false;
};

const char* ImageKindName(ImageKind kind);

}  // namespace vztest
