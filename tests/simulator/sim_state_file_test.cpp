// Saving and restoring a simulated VUZUZOD through its state file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "simulator/model/sim_state_file.h"
#include "simulator/model/vuzuzod_model.h"

namespace {

using sim::Vuzuzod;
namespace fs = std::filesystem;

// Each test gets a folder of its own under the system temp folder, removed again in TearDown.
class StateFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              // The clock keeps two builds' tests running at once apart.
              ("vz_state_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything already under that name, so a test never starts with stale files.
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "device.state").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed) {
        std::vector<std::uint8_t> bytes(n);
        // The i >> 8 term stops the pattern from repeating: 7 * 256 = 1792 is a multiple of 256,
        // so without it byte 256 would equal byte 0; with it, byte 256 is seed + 1.
        for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
        return bytes;
    }

    // Every page, the plain memory, the mode and the page differ from a new device.
    static void Fill(Vuzuzod& device) {
        for (int p = 0; p < Vuzuzod::kPageCount; ++p) {
            device.setPage(static_cast<std::uint8_t>(p));
            // Each page is selected and then written through the window; seed p * 31 + 1 (1, 32,
            // 63, …) makes every page's content differ.
            device.poke(Vuzuzod::kWindowAddress, Pattern(Vuzuzod::kPageSize, static_cast<std::uint8_t>(p * 31 + 1)));
        }
        device.poke(0, Pattern(Vuzuzod::kPageSize, 0x55));
        device.setModeCode(Vuzuzod::kModeUpgrade);
        device.setPage(Vuzuzod::kUserPage);
    }

    static void ExpectSame(const Vuzuzod& a, const Vuzuzod& b) {
        // Pages are compared through pageBytes, which needs no page switch and so works on const
        // devices.
        for (int p = 0; p < Vuzuzod::kPageCount; ++p) EXPECT_EQ(a.pageBytes(p), b.pageBytes(p)) << "page " << p;
        EXPECT_EQ(a.peek(0, Vuzuzod::kPageSize), b.peek(0, Vuzuzod::kPageSize));
        EXPECT_EQ(a.modeCode(), b.modeCode());
        EXPECT_EQ(a.page(), b.page());
    }

    fs::path dir;
    std::string path;
    std::string error;
};

TEST_F(StateFileTest, RestoresMemoryModeAndPage) {
    Vuzuzod saved;
    Fill(saved);
    ASSERT_TRUE(sim::SaveVuzuzodState(saved, path, &error)) << error;
    EXPECT_EQ(fs::file_size(path), sim::kStateFileSize);
    // The size must match exactly, and no .tmp file may be left beside the state.
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    Vuzuzod restored;
    ASSERT_TRUE(sim::LoadVuzuzodState(restored, path, &error)) << error;
    ExpectSame(saved, restored);
}

TEST_F(StateFileTest, SavingAgainReplacesTheOldState) {
    Vuzuzod device;
    // The first save holds a new device; loading after the second must give the filled one, so the
    // file is replaced rather than kept.
    ASSERT_TRUE(sim::SaveVuzuzodState(device, path, &error)) << error;
    Fill(device);
    ASSERT_TRUE(sim::SaveVuzuzodState(device, path, &error)) << error;
    Vuzuzod restored;
    ASSERT_TRUE(sim::LoadVuzuzodState(restored, path, &error)) << error;
    ExpectSame(device, restored);
}

// The state is written first under a short name of its own: a state file
// named as long as a name may be (255 bytes here) is saved too, relative
// or not, and nothing but it is left in its folder.
TEST_F(StateFileTest, AStateNamedAsLongAsANameMayBeIsSavedAloneInItsFolder) {
    // 249 + 6 = 255 bytes.
    const std::string name = std::string(249, 's') + ".state";
    const fs::path before = fs::current_path();
    // The second round passes the bare name, relative to dir, which becomes the working folder.
    for (const std::string& given : {(dir / name).string(), name}) {
        fs::current_path(dir);
        Vuzuzod device;
        Fill(device);
        // Saving twice checks that an existing file of that length can be replaced too.
        const bool saved = sim::SaveVuzuzodState(device, given, &error) && sim::SaveVuzuzodState(device, given, &error);
        Vuzuzod restored;
        const bool loaded = sim::LoadVuzuzodState(restored, given, &error);
        // The working folder is restored before any ASSERT can leave the test, so a failure does
        // not strand later tests in dir.
        fs::current_path(before);
        ASSERT_TRUE(saved) << error;
        ASSERT_TRUE(loaded) << error;
        ExpectSame(device, restored);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{name});
        // Removed so the second round's folder check sees only its own file.
        fs::remove(dir / name);
    }
}

TEST_F(StateFileTest, RefusesMissingAndDamagedFilesAndLeavesTheDeviceAlone) {
    Vuzuzod saved;
    Fill(saved);
    ASSERT_TRUE(sim::SaveVuzuzodState(saved, path, &error)) << error;
    std::vector<char> good(sim::kStateFileSize);
    std::ifstream(path, std::ios::binary).read(good.data(), static_cast<std::streamsize>(good.size()));

    struct Case {
        const char* what;
        std::function<void(std::vector<char>&)> damage;
    };
    const Case cases[] = {
        {"one byte short", [](std::vector<char>& f) { f.pop_back(); }},
        {"one byte more", [](std::vector<char>& f) { f.push_back(0); }},
        {"empty", [](std::vector<char>& f) { f.clear(); }},
        {"another file's magic", [](std::vector<char>& f) { f[0] = 'X'; }},
        {"a flipped memory byte", [](std::vector<char>& f) { f[5000] = static_cast<char>(f[5000] ^ 1); }},
        {"a changed mode", [](std::vector<char>& f) { f[8] = 12; }},
    };
    for (const Case& c : cases) {
        // Each damage works on a fresh copy of the good bytes, so the cases stay independent.
        std::vector<char> bytes = good;
        c.damage(bytes);
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        Vuzuzod fresh;
        error.clear();
        EXPECT_FALSE(sim::LoadVuzuzodState(fresh, path, &error)) << c.what;
        EXPECT_NE(error.find("damaged"), std::string::npos) << c.what << ": " << error;
        // A refused load must leave the device exactly as new.
        ExpectSame(fresh, Vuzuzod{});
    }

    Vuzuzod fresh;
    // A missing file fails with "cannot read", not "damaged".
    EXPECT_FALSE(sim::LoadVuzuzodState(fresh, (dir / "absent.state").string(), &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

TEST_F(StateFileTest, SavingWhereNoFileCanBeMadeFails) {
    Vuzuzod device;
    // The parent folders do not exist, so the file cannot be made and the save reports "cannot
    // write".
    EXPECT_FALSE(sim::SaveVuzuzodState(device, (dir / "no" / "such" / "folder.state").string(), &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

}  // namespace
