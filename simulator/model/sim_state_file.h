// Keeping a simulated VUZUZOD between runs of a program: its whole memory
// (the plain memory with the user point area, and pages 0-7), its mode and
// its selected page, in one file.
//
// The file: the 8 bytes "VZSIMST1", the mode code, the selected page, the
// plain memory (32768 bytes), pages 0 to 7 (32768 bytes each), then the
// 32-bit FNV-1a hash of everything before it, little-endian.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "simulator/model/vuzuzod_model.h"

namespace sim {

constexpr std::size_t kStateFileSize = 8 + 2 + Vuzuzod::kPageSize * (1 + Vuzuzod::kPageCount) + 4;

// The bytes of the file that keeps the device's state.
std::vector<std::uint8_t> VuzuzodStateBytes(const Vuzuzod& device);

// Writes the device's state to path through a temporary file of its own
// beside it, renamed over path: a failed write leaves the old state whole,
// and no other file (nor one a link points to) is touched. False with
// *error set.
bool SaveVuzuzodState(const Vuzuzod& device, const std::string& path, std::string* error);

// Restores the device from path. False with *error set when the file cannot
// be read or is not a whole, intact state file; the device is then untouched.
bool LoadVuzuzodState(Vuzuzod& device, const std::string& path, std::string* error);

}  // namespace sim
