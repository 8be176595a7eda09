// Small pieces shared by the device backends that provide the HID
// library's entry points and device sets themselves.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hid.h"
#include "platform/kernel.h"
#include "platform/types.h"

namespace plat {

// The errors the backends answer with, in the codes the system's HID calls
// know from Windows.
constexpr std::uint32_t kErrorInvalidFunction = 1;
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorGeneralFailure = 31;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorModuleNotFound = 126;
constexpr std::uint32_t kErrorProcNotFound = 127;
constexpr std::uint32_t kErrorNoMoreItems = 259;
constexpr std::uint32_t kErrorInvalidUserBuffer = 1784;

struct HidEntryTable {
    HidGetHidGuidFn getHidGuid;
    HidGetAttributesFn getAttributes;
    HidSetFeatureFn setFeature;
    HidGetFeatureFn getFeature;
};

// Null for any other name.
inline LibraryEntry FindHidEntry(const HidEntryTable& table, const char* name) {
    if (std::strcmp(name, "HidD_GetHidGuid") == 0) return reinterpret_cast<LibraryEntry>(table.getHidGuid);
    if (std::strcmp(name, "HidD_GetAttributes") == 0) return reinterpret_cast<LibraryEntry>(table.getAttributes);
    if (std::strcmp(name, "HidD_SetFeature") == 0) return reinterpret_cast<LibraryEntry>(table.setFeature);
    if (std::strcmp(name, "HidD_GetFeature") == 0) return reinterpret_cast<LibraryEntry>(table.getFeature);
    return nullptr;
}

// FindLibraryEntry of a backend whose library is one of its own: the entry
// when offered is true and the name is one of the four, else null with
// kErrorProcNotFound.
inline LibraryEntry FindOfferedHidEntry(bool offered, const HidEntryTable& table, const char* name) {
    LibraryEntry entry = offered && name ? FindHidEntry(table, name) : nullptr;
    if (!entry) SetLastError(kErrorProcNotFound);
    return entry;
}

// The device sets of a backend that lists its interfaces by path: each set
// is a snapshot of paths under a number that is never reused, so a call on
// a closed set fails cleanly. The calls answer as the seam's set calls do.
class DeviceSetTable {
public:
    DeviceSetHandle open(std::vector<std::string> paths) {
        std::lock_guard hold(mutex_);
        lastId_ += 8;
        sets_.emplace(lastId_, std::move(paths));
        return reinterpret_cast<DeviceSetHandle>(static_cast<std::uintptr_t>(lastId_));
    }

    // ofClass: whether the caller's interface class is the one the set lists.
    bool enumerate(DeviceSetHandle set, bool ofClass, std::uint32_t index) {
        std::lock_guard hold(mutex_);
        auto it = sets_.find(IdOf(set));
        if (it == sets_.end()) return Fail(kErrorInvalidHandle);
        if (!ofClass || index >= it->second.size()) return Fail(kErrorNoMoreItems);
        return true;
    }

    // The size it needs always, the path only when it fits.
    bool path(DeviceSetHandle set, std::uint32_t index, char* path, std::uint32_t pathSize,
              std::uint32_t* requiredSize) {
        std::lock_guard hold(mutex_);
        auto it = sets_.find(IdOf(set));
        if (it == sets_.end()) return Fail(kErrorInvalidHandle);
        if (index >= it->second.size()) return Fail(kErrorNoMoreItems);
        const std::string& found = it->second[index];
        auto needed = static_cast<std::uint32_t>(found.size() + 1);
        if (requiredSize) *requiredSize = needed;
        if (!path || pathSize < needed) return Fail(kErrorInsufficientBuffer);
        std::memcpy(path, found.c_str(), needed);
        return true;
    }

    void close(DeviceSetHandle set) {
        std::lock_guard hold(mutex_);
        sets_.erase(IdOf(set));
    }

    int openCount() const {
        std::lock_guard hold(mutex_);
        return static_cast<int>(sets_.size());
    }

    void clear() {
        std::lock_guard hold(mutex_);
        sets_.clear();
    }

private:
    static std::uint64_t IdOf(DeviceSetHandle set) { return reinterpret_cast<std::uintptr_t>(set); }
    static bool Fail(std::uint32_t error) {
        SetLastError(error);
        return false;
    }

    mutable std::mutex mutex_;
    std::uint64_t lastId_ = 0x2000;
    std::map<std::uint64_t, std::vector<std::string>> sets_;
};

// The job lock of a device that other programs can open too: the lock of
// the whole computer, named by the device's path.
inline JobLockResult TakeMachineDeviceJobLock(const char* devicePath, DeviceJobLockHandle* lock, char* refusal,
                                              std::uint32_t refusalSize) {
    *lock = nullptr;
    MachineLockHandle held = nullptr;
    const std::string name = std::string("device ") + (devicePath ? devicePath : "");
    switch (TakeMachineLock(name.c_str(), &held, refusal, refusalSize)) {
        case MachineLockResult::Taken: *lock = reinterpret_cast<DeviceJobLockHandle>(held); return JobLockResult::Taken;
        case MachineLockResult::Busy: return JobLockResult::Busy;
        case MachineLockResult::Refused: return JobLockResult::Refused;
        case MachineLockResult::Unavailable: break;
    }
    return JobLockResult::Unavailable;
}

inline void ReleaseMachineDeviceJobLock(DeviceJobLockHandle lock) {
    ReleaseMachineLock(reinterpret_cast<MachineLockHandle>(lock));
}

}  // namespace plat
