// Tells the program when HID devices come and go. Where a udev daemon runs,
// a udev monitor on the hidraw subsystem reports every add and remove;
// elsewhere the present devices are listed every second and a change in
// the set of matching devices is reported. Either way the watcher's thread
// stops promptly when the watcher is destroyed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vz_hidapi {

struct PresentDevice {
    std::string path;
    std::uint16_t vendorId;
    std::uint16_t productId;
};

using DeviceLister = std::function<std::vector<PresentDevice>()>;
using ChangeNotifier = std::function<void()>;

class DeviceWatcher {
public:
    // loop runs on the watcher's thread and returns once wakeFd turns readable.
    explicit DeviceWatcher(std::function<void(int wakeFd)> loop);
    ~DeviceWatcher();
    DeviceWatcher(const DeviceWatcher&) = delete;
    DeviceWatcher& operator=(const DeviceWatcher&) = delete;

    // True when the watcher runs (its wake-up descriptor could be made).
    bool running() const { return thread_.joinable(); }

private:
    int wakeFd_;
    std::thread thread_;
};

// Whether a udev daemon runs here to send device events.
bool UdevDaemonRunning();

// Null when no udev monitor could be set up.
std::unique_ptr<DeviceWatcher> StartUdevWatcher(ChangeNotifier notify);

// Lists the devices at the start and then every period; notifies when the
// set of paths of devices with the given ids differs from the last listing.
std::unique_ptr<DeviceWatcher> StartRescanWatcher(DeviceLister list, ChangeNotifier notify,
                                                  std::chrono::milliseconds period, std::uint16_t vendorId,
                                                  std::uint16_t productId);

}  // namespace vz_hidapi
