// For device backends that provide the HID library's four entry points
// themselves: finds one of them by the name the system looks up.
#pragma once

#include <cstring>

#include "platform/hid.h"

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

}  // namespace plat
