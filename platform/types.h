// Handles and small records that cross the platform seam. Every handle is
// opaque to the system; each backend decides what stands behind it.
#pragma once

#include <cstdint>

namespace plat {

struct Instance;  // the program's module
struct Icon;
struct Window;    // a dialog or one of its controls
struct File;      // an open device path
struct Event;
struct Thread;
struct Lock;
struct Library;   // the loaded HID library
struct DeviceSet; // one enumeration of device interfaces

using InstanceHandle = Instance*;
using IconHandle = Icon*;
using WindowHandle = Window*;
using FileHandle = File*;
using EventHandle = Event*;
using ThreadHandle = Thread*;
using LockHandle = Lock*;
using LibraryHandle = Library*;
using DeviceSetHandle = DeviceSet*;

// The value of a file or device set handle that refers to nothing: all bits set.
inline FileHandle const kInvalidFile = reinterpret_cast<FileHandle>(~std::uintptr_t{0});
inline DeviceSetHandle const kInvalidDeviceSet = reinterpret_cast<DeviceSetHandle>(~std::uintptr_t{0});

// Error codes the system looks at.
constexpr std::uint32_t kErrorIoPending = 997;
constexpr std::uint32_t kErrorOperationAborted = 995;
constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorDeviceNotConnected = 1167;
constexpr std::uint32_t kErrorInsufficientBuffer = 122;

}  // namespace plat
