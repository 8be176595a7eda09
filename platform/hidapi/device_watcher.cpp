/*
 * Runs one background thread per watcher that calls the notifier when matching HID devices appear
 * or vanish, either by reading udev daemon events for the hidraw subsystem or by listing devices
 * every period and comparing the sorted path sets. The thread blocks in poll on an eventfd, plus
 * the udev descriptor when there is one. The destructor writes to that eventfd and joins, so
 * notify never runs after destruction has finished. Both start functions return null when no
 * thread could be started.
 */
#include "platform/hidapi/device_watcher.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vz_hidapi {

namespace {

enum class Woken { Stop, Ready, Timeout };

// Waits until fd (when not negative) is readable, the time runs out, or the
// watcher is being stopped.
Woken WaitFor(int wakeFd, int fd, int timeoutMs) {
    // The wake descriptor stays first, so fds[0].revents tells a stop apart from readiness; with
    // fd negative, only that entry is polled.
    pollfd fds[2] = {{wakeFd, POLLIN, 0}, {fd, POLLIN, 0}};
    for (;;) {
        int result = ::poll(fds, fd >= 0 ? 2 : 1, timeoutMs);
        if (result < 0 && errno == EINTR) continue;
        // A poll that fails for good would spin; treat it as a stop.
        if (result < 0 || fds[0].revents) return Woken::Stop;
        // Zero means only the time ran out; a positive result with the wake descriptor quiet means
        // fd is readable.
        if (result == 0) return Woken::Timeout;
        return Woken::Ready;
    }
}

std::vector<std::string> MatchingPaths(const std::vector<PresentDevice>& devices, std::uint16_t vendorId,
                                       std::uint16_t productId) {
    std::vector<std::string> paths;
    for (const auto& device : devices)
        if (device.vendorId == vendorId && device.productId == productId) paths.push_back(device.path);
    // Sorting and dropping duplicates makes the rescan comparison independent of the lister's
    // order and of repeated paths.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

// Owns the udev context and monitor and drops one reference to each, so copying is deleted to
// avoid a double unref.
struct UdevMonitor {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;

    UdevMonitor() = default;
    UdevMonitor(const UdevMonitor&) = delete;
    UdevMonitor& operator=(const UdevMonitor&) = delete;
    ~UdevMonitor() {
        if (monitor) udev_monitor_unref(monitor);
        if (context) udev_unref(context);
    }

    // Events from the daemon rather than the kernel: by then the rules
    // have run, and the node's permissions are in place for opening it.
    bool open() {
        context = udev_new();
        if (!context) return false;
        monitor = udev_monitor_new_from_netlink(context, "udev");
        // Any failing step returns false; whatever was already made is still released by the
        // destructor.
        return monitor && udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) >= 0 &&
               udev_monitor_enable_receiving(monitor) >= 0 && udev_monitor_get_fd(monitor) >= 0;
    }

    // True for an add or remove event.
    bool receiveChange() {
        udev_device* device = udev_monitor_receive_device(monitor);
        if (!device) return false;
        const char* action = udev_device_get_action(device);
        // Other actions are still received and dropped, so the descriptor does not stay readable,
        // but they cause no notification.
        bool change = action && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0);
        udev_device_unref(device);
        return change;
    }
};

}  // namespace

// When eventfd fails, wakeFd_ stays negative and no thread starts, which running() reports as
// false.
DeviceWatcher::DeviceWatcher(std::function<void(int wakeFd)> loop) : wakeFd_(::eventfd(0, EFD_CLOEXEC)) {
    if (wakeFd_ >= 0) thread_ = std::thread([this, loop = std::move(loop)] { loop(wakeFd_); });
}

DeviceWatcher::~DeviceWatcher() {
    if (thread_.joinable()) {
        std::uint64_t one = 1;
        // The eventfd is never read, so it stays readable and every later poll in the loop also
        // sees a stop.
        while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    // Closed only after the join, so the thread never polls a closed descriptor.
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool UdevDaemonRunning() { return ::access("/run/udev/control", F_OK) == 0; }

std::unique_ptr<DeviceWatcher> StartUdevWatcher(ChangeNotifier notify) {
    auto monitor = std::make_shared<UdevMonitor>();
    if (!monitor->open()) return nullptr;
    // The lambda holds its own copy of the shared monitor, keeping it alive for the thread after
    // this function returns.
    auto watcher = std::make_unique<DeviceWatcher>([monitor, notify = std::move(notify)](int wakeFd) {
        int fd = udev_monitor_get_fd(monitor->monitor);
        for (;;) {
            Woken woken = WaitFor(wakeFd, fd, -1);
            if (woken == Woken::Stop) return;
            if (woken == Woken::Ready && monitor->receiveChange()) notify();
        }
    });
    if (!watcher->running()) return nullptr;
    return watcher;
}

std::unique_ptr<DeviceWatcher> StartRescanWatcher(DeviceLister list, ChangeNotifier notify,
                                                  std::chrono::milliseconds period, std::uint16_t vendorId,
                                                  std::uint16_t productId) {
    // The first listing runs on the calling thread and becomes the baseline, so devices present at
    // the start are never reported.
    std::vector<std::string> present = MatchingPaths(list(), vendorId, productId);
    auto watcher = std::make_unique<DeviceWatcher>([=, list = std::move(list), notify = std::move(notify),
                                                    present = std::move(present)](int wakeFd) mutable {
        int periodMs = static_cast<int>(period.count());
        while (WaitFor(wakeFd, -1, periodMs) == Woken::Timeout) {
            std::vector<std::string> now = MatchingPaths(list(), vendorId, productId);
            // Equal sorted path lists mean nothing changed; the same count with one path swapped
            // still notifies.
            if (now == present) continue;
            present = std::move(now);
            notify();
        }
    });
    if (!watcher->running()) return nullptr;
    return watcher;
}

}  // namespace vz_hidapi
