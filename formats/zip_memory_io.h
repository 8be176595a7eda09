// minizip's file functions over bytes in memory, so that an archive is read
// from the bytes already in hand and built into a string: no file of its
// own is ever opened. For this folder only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ioapi.h"

namespace vz {

// What the functions work on: given to minizip in place of a file name.
// Reading uses source; writing (sink set) puts the bytes into *sink.
struct ZipMemory {
    std::string_view source;
    std::string* sink = nullptr;
    std::size_t position = 0;
};

zlib_filefunc64_def ZipMemoryFunctions();

}  // namespace vz
