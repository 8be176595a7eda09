// The backend against a hidapi library that answers as the real one did on
// a real kernel: another product of the same vendor beside the VUZUZOD
// (hidapi's enumeration takes product id 0 for "any"), a path that is null,
// a node this user may not open, and a write that the kernel holds for its
// whole time-out, which no cancel can end.
#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include "core/app_state.h"
#include "device/device_link.h"
#include "device/report_transport.h"
#include "platform/hid.h"
#include "platform/hid_backend_support.h"
#include "platform/hidapi/hidapi_hid.h"
#include "platform/kernel.h"
#include "platform/scripted/scripted_ui.h"
#include "resources/resource_ids.h"
#include "tests/hidapi/fake_hidapi.h"

namespace vz_hidapi {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kOurs = "/dev/hidraw3";
constexpr const char* kSibling = "/dev/hidraw1";  // same vendor, another product
constexpr const char* kKeyboard = "/dev/hidraw0";

class FakeHidapiLibraryTest : public ::testing::Test {
protected:
    // Beside every VUZUZOD: a keyboard, an entry without a path, another
    // product of the same vendor.
    void SetUp() override {
        vz::ResetAppState();
        addOthers(fake);
    }
    static void addOthers(FakeHidapi& hidapi) {
        hidapi.add({kKeyboard, 0x046D, 0xC31C, 0});
        hidapi.add({std::nullopt, 0x0483, 0x0000, 0});
        hidapi.add({kSibling, 0x0483, 0x5740, 0});
    }
    void TearDown() override {
        if (library) plat::FreeHidLibrary(library);
        vz::ResetAppState();
    }
    // Loads the library and binds the program's entry points to it, as start-up does.
    void load() {
        library = plat::LoadHidLibrary("HID.DLL");
        ASSERT_NE(library, nullptr);
        auto entry = [&](const char* name) { return plat::FindLibraryEntry(library, name); };
        vz::g_app.hidEntries = vz::HidEntries{reinterpret_cast<plat::HidGetHidGuidFn>(entry("HidD_GetHidGuid")),
                                              reinterpret_cast<plat::HidGetAttributesFn>(entry("HidD_GetAttributes")),
                                              reinterpret_cast<plat::HidSetFeatureFn>(entry("HidD_SetFeature")),
                                              reinterpret_cast<plat::HidGetFeatureFn>(entry("HidD_GetFeature"))};
    }
    std::vector<std::string> setPaths() {
        plat::InterfaceClass hidClass{};
        vz::g_app.hidEntries.HidD_GetHidGuid(&hidClass);
        plat::DeviceSetHandle set = plat::OpenDeviceSet(&hidClass);
        std::vector<std::string> paths;
        for (std::uint32_t i = 0; plat::EnumDeviceInterface(set, &hidClass, i); ++i) {
            char path[260] = {};
            std::uint32_t required = 0;
            if (plat::GetDeviceInterfacePath(set, i, path, sizeof path, &required)) paths.push_back(path);
        }
        plat::CloseDeviceSet(set);
        return paths;
    }

    plat::LibraryHandle library = nullptr;
    FakeHidapi fake;
};

// Only the VUZUZOD's own ids are listed or opened, whether or not it opens;
// a null path is passed over without harm.
TEST_F(FakeHidapiLibraryTest, OnlyTheVuzuzodsOwnIdsAreListedOrOpened) {
    struct Case {
        const char* name;
        std::uint32_t ourOpenError;
        bool linked;
    } cases[] = {
        {"a VUZUZOD that opens", 0, true},
        {"a VUZUZOD this user may not open", plat::kErrorAccessDenied, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHidapi one;  // in the fixture's place for this case
        addOthers(one);
        one.add({kOurs, 0x0483, 0x0000, c.ourOpenError});
        load();
        EXPECT_EQ(setPaths(), std::vector<std::string>{kOurs});
        EXPECT_TRUE(ListsAsVuzuzod(kOurs));
        EXPECT_FALSE(ListsAsVuzuzod(kSibling));
        EXPECT_FALSE(ListsAsVuzuzod(kKeyboard));
        EXPECT_FALSE(ListsAsVuzuzod(""));
        EXPECT_FALSE(ListsAsVuzuzod(nullptr));

        EXPECT_EQ(vz::FindAndOpenDevice(), c.linked);
        if (c.linked) {
            EXPECT_STREQ(vz::g_app.devicePath, kOurs);
            plat::CloseDevice(vz::g_app.hDevice);
            vz::g_app.hDevice = plat::kInvalidFile;
        }
        for (const std::string& path : one.opened()) EXPECT_EQ(path, kOurs);

        // Opened by path all the same, the other product is refused by its ids.
        plat::FileHandle sibling = plat::OpenDevicePath(kSibling);
        ASSERT_NE(sibling, plat::kInvalidFile);
        plat::HidAttributes attributes{};
        ASSERT_TRUE(vz::g_app.hidEntries.HidD_GetAttributes(sibling, &attributes));
        EXPECT_EQ(attributes.productId, 0x5740);
        plat::CloseDevice(sibling);

        plat::FreeHidLibrary(library);
        library = nullptr;
    }
}

TEST_F(FakeHidapiLibraryTest, ANodeThatCannotBeOpenedSaysWhy) {
    fake.add({kOurs, 0x0483, 0x0000, plat::kErrorAccessDenied});
    load();
    EXPECT_EQ(plat::OpenDevicePath(kOurs), plat::kInvalidFile);
    EXPECT_EQ(plat::LastError(), plat::kErrorAccessDenied);
    EXPECT_EQ(plat::OpenDevicePath("/dev/hidraw9"), plat::kInvalidFile);
    EXPECT_EQ(plat::LastError(), plat::kErrorFileNotFound);
    EXPECT_EQ(plat::OpenDevicePath(nullptr), plat::kInvalidFile);
}

// A write that the kernel holds for its time-out, far past both tries of
// the report: the transport stops there, tries no more, says that the
// device is not answering, and shows that it waits while it does.
TEST_F(FakeHidapiLibraryTest, AWriteTheKernelHoldsStopsTheReportAtOnce) {
    fake.add({kOurs, 0x0483, 0x0000, 0});
    load();
    plat::FileHandle handle = plat::OpenDevicePath(kOurs);
    ASSERT_NE(handle, plat::kInvalidFile);
    scripted::Ui& ui = scripted::Ui::instance();
    ui.reset();
    vz::g_app.hDlg = ui.openDialog(res::kMainDialog, [](plat::WindowHandle, std::uint32_t, std::uintptr_t,
                                                        std::intptr_t) -> std::intptr_t { return 0; });
    plat::SetDialogItemText(vz::g_app.hDlg, res::kStatusText, "Downloading User Data... 40%");

    fake.device().delayNextWrite(1300ms, static_cast<int>(plat::kErrorGeneralFailure));
    std::array<std::uint8_t, vz::kReportSize> report{0x00, 0x00, 0x11, 0x22};
    std::uint32_t cbWritten = 0;
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(vz::WriteReport(handle, report.data(), vz::kReportSize, &cbWritten, 50));
    EXPECT_GE(Clock::now() - start, 1300ms);
    EXPECT_TRUE(vz::DeviceNotAnswering());
    EXPECT_EQ(fake.device().writeStarts(), 1);
    EXPECT_TRUE(fake.device().written().empty());
    EXPECT_EQ(ui.textHistory(vz::g_app.hDlg, res::kStatusText),
              (std::vector<std::string>{"Downloading User Data... 40%", vz::kWaitingForDeviceText,
                                        "Downloading User Data... 40%"}));

    // The next report finds the device answering again: nothing is left over.
    EXPECT_TRUE(vz::WriteReport(handle, report.data(), vz::kReportSize, &cbWritten, 50));
    EXPECT_FALSE(vz::DeviceNotAnswering());
    plat::CloseDevice(handle);
    ui.reset();
}

}  // namespace
}  // namespace vz_hidapi
