// vuzuzod-kernel-probe: what the kernel tests' cases need beyond
// vuzuzod-cli, run in the guest.
//
//   vuzuzod-kernel-probe order NODE ROUNDS
//     ROUNDS times a CMD_GET_STATUS written to the hidraw NODE and a
//     feature read right after it: every reply must carry the mode the
//     device answered first. A device that answers a feature read before it
//     has taken the report sent just before gives the old reply (zeros).
//   vuzuzod-kernel-probe watch SECONDS
//     The dialog programs' own device watcher (udev events on hidraw), alone:
//     one line "change: NODE..." (or "change: none") with the VUZUZOD's
//     hidraw nodes after each event it reports, for SECONDS or until SIGTERM.
#include <fcntl.h>
#include <linux/hidraw.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/hidapi/device_watcher.h"

namespace {

constexpr std::size_t kReport = 65;  // report id 0, then 64 bytes
constexpr std::uint8_t kGetStatus = 5;
constexpr int kModeByte = 4;

int Order(const char* node, int rounds) {
    const int fd = ::open(node, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::perror(node);
        return 2;
    }
    int wrong = 0, first = -1;
    for (int i = 0; i < rounds; ++i) {
        std::array<std::uint8_t, kReport> out{};
        out[1] = kGetStatus;
        if (::write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) {
            std::perror("writing CMD_GET_STATUS");
            return 2;
        }
        std::array<std::uint8_t, kReport> reply{};
        if (::ioctl(fd, HIDIOCGFEATURE(kReport), reply.data()) < 0) {
            std::perror("feature read");
            return 2;
        }
        if (first < 0) first = reply[kModeByte];
        if (reply[kModeByte] == 0 || reply[kModeByte] != first) {
            if (wrong < 5) std::printf("round %d: mode byte %d\n", i, reply[kModeByte]);
            ++wrong;
        }
    }
    ::close(fd);
    std::printf("order: %d rounds, %d replies out of order (mode %d)\n", rounds, wrong, first);
    return wrong == 0 ? 0 : 1;
}

// The hidraw nodes of the VUZUZOD's ids, as sysfs has them.
std::string VuzuzodNodes() {
    std::string nodes;
    if (DIR* dir = ::opendir("/sys/class/hidraw")) {
        std::vector<std::string> names;
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
        ::closedir(dir);
        for (const std::string& name : names) {
            std::ifstream uevent("/sys/class/hidraw/" + name + "/device/uevent");
            for (std::string line; std::getline(uevent, line);)
                if (line == "HID_ID=0003:00000483:00000000") nodes += " /dev/" + name;
        }
    }
    return nodes.empty() ? " none" : nodes;
}

std::atomic<bool> g_stop{false};
void OnStop(int) { g_stop = true; }

int Watch(int seconds) {
    if (!vz_hidapi::UdevDaemonRunning()) {
        std::printf("watch: no udev daemon runs\n");
        return 2;
    }
    std::mutex out;
    auto watcher = vz_hidapi::StartUdevWatcher([&out] {
        std::lock_guard hold(out);
        std::printf("change:%s\n", VuzuzodNodes().c_str());
        std::fflush(stdout);
    });
    if (!watcher) {
        std::printf("watch: the udev watcher could not be started\n");
        return 2;
    }
    {
        std::lock_guard hold(out);
        std::printf("watching:%s\n", VuzuzodNodes().c_str());
        std::fflush(stdout);
    }
    struct sigaction stop {};
    stop.sa_handler = OnStop;
    sigemptyset(&stop.sa_mask);
    ::sigaction(SIGTERM, &stop, nullptr);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!g_stop && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "order" && argc == 4) return Order(argv[2], std::atoi(argv[3]));
    if (what == "watch" && argc == 3) return Watch(std::atoi(argv[2]));
    std::fprintf(stderr, "usage: %s order NODE ROUNDS | watch SECONDS\n", argv[0]);
    return 2;
}
