#include "simulator/model/sim_state_file.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "platform/file_paths.h"

namespace sim {

namespace {

constexpr char kMagic[8] = {'V', 'Z', 'S', 'I', 'M', 'S', 'T', '1'};
constexpr std::size_t kModeAt = sizeof kMagic;
constexpr std::size_t kPageAt = kModeAt + 1;
constexpr std::size_t kMemoryAt = kPageAt + 1;
constexpr std::size_t kHashAt = kStateFileSize - 4;

std::uint32_t Fnv1a(const std::uint8_t* data, std::size_t n) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < n; ++i) hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

std::size_t PageAt(int page) { return kMemoryAt + Vuzuzod::kPageSize * static_cast<std::size_t>(1 + page); }

// Paths are UTF-8; a narrow path on Windows would be read in the ANSI code
// page, and a state file named beyond ASCII made under another name.
std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A name of its own in the state's folder, short whatever the state's own
// name: that may be as long as a name can be.
std::string TemporaryBeside(const std::string& path, std::random_device& random) {
    char name[40];
    std::snprintf(name, sizeof name, "vuzuzod-sim.tmp-%08x", static_cast<unsigned>(random()));
    return Utf8(PathOf(path).parent_path() / name);
}

}  // namespace

std::vector<std::uint8_t> VuzuzodStateBytes(const Vuzuzod& device) {
    std::vector<std::uint8_t> file(kStateFileSize);
    std::memcpy(file.data(), kMagic, sizeof kMagic);
    file[kModeAt] = device.modeCode();
    file[kPageAt] = device.page();
    std::vector<std::uint8_t> plain = device.peek(0, Vuzuzod::kPageSize);
    std::memcpy(file.data() + kMemoryAt, plain.data(), plain.size());
    for (int p = 0; p < Vuzuzod::kPageCount; ++p) {
        std::vector<std::uint8_t> bytes = device.pageBytes(p);
        std::memcpy(file.data() + PageAt(p), bytes.data(), bytes.size());
    }
    std::uint32_t hash = Fnv1a(file.data(), kHashAt);
    for (int i = 0; i < 4; ++i) file[kHashAt + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(hash >> (8 * i));
    return file;
}

bool SaveVuzuzodState(const Vuzuzod& device, const std::string& path, std::string* error) {
    const std::vector<std::uint8_t> file = VuzuzodStateBytes(device);
    // A temporary file of its own, made new beside the state (never one
    // that is there, nor one a link points to), then renamed over the state:
    // the state file is replaced whole or not at all, and never removed.
    std::random_device random;
    std::string temporary;
    std::FILE* out = nullptr;
    for (int attempt = 0; attempt < 16 && !out; ++attempt) {
        temporary = TemporaryBeside(path, random);
        out = plat::OpenNewFile(temporary);
    }
    if (!out) {
        *error = "cannot write the simulated device's state to " + path + ": no file can be made beside it";
        return false;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    const bool closed = std::fclose(out) == 0;
    const bool replaced = written && closed && plat::RenameOver(temporary, path);
    if (!replaced) {
        plat::RemoveFile(temporary);
        *error = "cannot write the simulated device's state to " + path;
        return false;
    }
    return true;
}

bool LoadVuzuzodState(Vuzuzod& device, const std::string& path, std::string* error) {
    std::ifstream in(plat::OpenablePath(path), std::ios::binary);
    if (!in) {
        *error = "cannot read the simulated device's state file " + path;
        return false;
    }
    std::vector<std::uint8_t> file;
    file.reserve(kStateFileSize + 1);
    // One byte more than a state file holds is enough to tell it is too long.
    char c;
    while (file.size() <= kStateFileSize && in.get(c)) file.push_back(static_cast<std::uint8_t>(c));
    if (in.bad()) {
        *error = "cannot read the simulated device's state file " + path;
        return false;
    }
    std::uint32_t stored = 0;
    if (file.size() == kStateFileSize) {
        for (int i = 0; i < 4; ++i) stored |= std::uint32_t{file[kHashAt + static_cast<std::size_t>(i)]} << (8 * i);
    }
    if (file.size() != kStateFileSize || std::memcmp(file.data(), kMagic, sizeof kMagic) != 0 ||
        stored != Fnv1a(file.data(), kHashAt)) {
        *error = path + " is not a simulated VUZUZOD state file, or it is damaged; remove it to start afresh";
        return false;
    }

    device.setModeCode(file[kModeAt]);
    device.poke(0, {file.data() + kMemoryAt, Vuzuzod::kPageSize});
    for (int p = 0; p < Vuzuzod::kPageCount; ++p) {
        device.setPage(static_cast<std::uint8_t>(p));
        device.poke(Vuzuzod::kWindowAddress, {file.data() + PageAt(p), Vuzuzod::kPageSize});
    }
    device.setPage(file[kPageAt]);
    return true;
}

}  // namespace sim
