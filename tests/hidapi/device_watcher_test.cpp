#include "platform/hidapi/device_watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vz_hidapi {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kVendor = 0x0483;
constexpr std::uint16_t kProduct = 0x0000;

// The present devices as a test sets them, and what the watcher did with them.
class FakeBus {
public:
    void plug(PresentDevice device) {
        std::lock_guard hold(mutex_);
        devices_.push_back(std::move(device));
    }
    void unplug(const std::string& path) {
        std::lock_guard hold(mutex_);
        std::erase_if(devices_, [&](const PresentDevice& d) { return d.path == path; });
    }
    int notifications() {
        std::lock_guard hold(mutex_);
        return notifications_;
    }
    // Waits for two more listings, so that at least one whole re-scan has
    // seen the devices as they are now.
    void waitForRescan() {
        std::unique_lock hold(mutex_);
        int target = listings_ + 2;
        ASSERT_TRUE(changed_.wait_for(hold, 5s, [&] { return listings_ >= target; }));
    }
    void waitForNotifications(int count) {
        std::unique_lock hold(mutex_);
        ASSERT_TRUE(changed_.wait_for(hold, 5s, [&] { return notifications_ >= count; }));
    }

    DeviceLister lister() {
        return [this] {
            std::lock_guard hold(mutex_);
            ++listings_;
            changed_.notify_all();
            return devices_;
        };
    }
    ChangeNotifier notifier() {
        return [this] {
            std::lock_guard hold(mutex_);
            ++notifications_;
            changed_.notify_all();
        };
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<PresentDevice> devices_;
    int listings_ = 0;
    int notifications_ = 0;
};

TEST(RescanWatcherTest, NotifiesWhenAMatchingDeviceComesOrGoesAndForNothingElse) {
    FakeBus bus;
    bus.plug({"/dev/hidraw0", 0x046D, 0xC52B});
    auto watcher = StartRescanWatcher(bus.lister(), bus.notifier(), 5ms, kVendor, kProduct);
    ASSERT_TRUE(watcher);

    bus.waitForRescan();
    bus.plug({"/dev/hidraw1", 0x1234, 0x5678});                      // another maker's device
    bus.plug({"/dev/hidraw2", kVendor, 0x0001});                     // the same maker's other product
    bus.waitForRescan();
    EXPECT_EQ(bus.notifications(), 0);

    bus.plug({"/dev/hidraw3", kVendor, kProduct});
    bus.waitForNotifications(1);
    bus.waitForRescan();
    EXPECT_EQ(bus.notifications(), 1) << "one change, one notification";

    bus.unplug("/dev/hidraw1");
    bus.waitForRescan();
    EXPECT_EQ(bus.notifications(), 1);

    bus.unplug("/dev/hidraw3");
    bus.waitForNotifications(2);
}

TEST(RescanWatcherTest, ADevicePresentAtTheStartIsNoChange) {
    FakeBus bus;
    bus.plug({"/dev/hidraw0", kVendor, kProduct});
    auto watcher = StartRescanWatcher(bus.lister(), bus.notifier(), 5ms, kVendor, kProduct);
    bus.waitForRescan();
    EXPECT_EQ(bus.notifications(), 0);
}

TEST(RescanWatcherTest, StopsPromptlyBetweenScans) {
    FakeBus bus;
    auto watcher = StartRescanWatcher(bus.lister(), bus.notifier(), 1h, kVendor, kProduct);
    ASSERT_TRUE(watcher);
    auto before = std::chrono::steady_clock::now();
    watcher.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
}

// No udev daemon runs here; where a monitor can be set up all the same,
// it must stop as promptly as the re-scan.
TEST(UdevWatcherTest, StopsPromptlyWhileWaitingForEvents) {
    FakeBus bus;
    auto watcher = StartUdevWatcher(bus.notifier());
    if (!watcher) GTEST_SKIP() << "no udev monitor here";
    auto before = std::chrono::steady_clock::now();
    watcher.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_EQ(bus.notifications(), 0);
}

}  // namespace
}  // namespace vz_hidapi
