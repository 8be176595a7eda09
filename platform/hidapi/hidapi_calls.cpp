/*
 * Holds the table of hidapi calls the backend uses, which by default holds the library's own
 * functions and node checks built on access, stat and sysfs, and lets the table be swapped at run
 * time. Hidapi() reads the current table on every call, so a swap applies to later calls, and any
 * table put in must stay alive while it is in use.
 */
#include "platform/hidapi/hidapi_calls.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/hid_backend_support.h"
#include "platform/kernel.h"

namespace vz_hidapi {

namespace {

std::uint32_t OpenError(const char* path) {
    // A path that is missing maps to not found; other failures of access fall through to the
    // permission check.
    if (::access(path, F_OK) != 0 && errno == ENOENT) return plat::kErrorFileNotFound;
    // Anything else, including a node that is present and accessible, counts as a general failure.
    if (::access(path, R_OK | W_OK) != 0 && errno == EACCES) return plat::kErrorAccessDenied;
    return plat::kErrorGeneralFailure;
}

std::uint32_t IoError(const char* path) {
    // A node that vanished after the open is reported as a disconnected device.
    return ::access(path, F_OK) != 0 ? plat::kErrorDeviceNotConnected : plat::kErrorGeneralFailure;
}

// hidapi takes any path it is given and crashes on some that are no hidraw
// node (a plain file, /dev/null): only hidraw nodes are handed to it.
std::uint32_t CheckNode(const char* path) {
    struct stat node {};
    if (::stat(path, &node) != 0) return OpenError(path);
    // Regular files, directories and block devices are turned down before hidapi ever sees them.
    if (!S_ISCHR(node.st_mode)) return plat::kErrorGeneralFailure;
    std::error_code error;
    // Finds the character device's sysfs entry by major and minor number; for 240:0 it reads the
    // link /sys/dev/char/240:0/subsystem and accepts the node only when the link's last component
    // is hidraw.
    auto subsystem = std::filesystem::read_symlink(
        "/sys/dev/char/" + std::to_string(major(node.st_rdev)) + ":" + std::to_string(minor(node.st_rdev)) +
            "/subsystem",
        error);
    return !error && subsystem.filename() == "hidraw" ? 0 : plat::kErrorGeneralFailure;
}

int Write(hid_device* device, const unsigned char* data, std::size_t length) {
    return hid_write(device, data, length);
}
int ReadTimeout(hid_device* device, unsigned char* data, std::size_t length, int milliseconds) {
    return hid_read_timeout(device, data, length, milliseconds);
}
int GetFeature(hid_device* device, unsigned char* data, std::size_t length) {
    return hid_get_feature_report(device, data, length);
}
int SendFeature(hid_device* device, const unsigned char* data, std::size_t length) {
    return hid_send_feature_report(device, data, length);
}

// Positional aggregate initialisation: the order must follow the fields of HidapiCalls exactly.
constexpr HidapiCalls kLibraryCalls{hid_init,    hid_exit,       hid_enumerate,     hid_free_enumeration,
                                    hid_open_path, hid_close,    hid_get_device_info, Write,
                                    ReadTimeout, GetFeature,     SendFeature,       CheckNode,
                                    OpenError,   IoError};

// An atomic pointer, so a thread calling Hidapi() during a swap sees either the old table or the
// new one.
std::atomic<const HidapiCalls*> g_calls{&kLibraryCalls};

}  // namespace

const HidapiCalls& Hidapi() { return *g_calls.load(); }

void UseHidapiCalls(const HidapiCalls* calls) { g_calls.store(calls ? calls : &kLibraryCalls); }

}  // namespace vz_hidapi
