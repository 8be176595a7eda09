// Small pieces shared by the device backends that provide the HID
// library's entry points and device sets themselves.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/hid.h"
#include "platform/types.h"

namespace plat {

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

// Copies an interface's path as GetDeviceInterfacePath promises: the size
// it needs always, the path only when it fits. Returns the error to set,
// or 0.
inline std::uint32_t CopyInterfacePath(const std::string& found, char* path, std::uint32_t pathSize,
                                       std::uint32_t* requiredSize) {
    auto needed = static_cast<std::uint32_t>(found.size() + 1);
    if (requiredSize) *requiredSize = needed;
    if (!path || pathSize < needed) return kErrorInsufficientBuffer;
    std::memcpy(path, found.c_str(), needed);
    return 0;
}

}  // namespace plat
