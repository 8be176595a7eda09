#include "simulator/gadgetfs/gadgetfs_device.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/usb/gadgetfs.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>

namespace usbsim {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr long kGadgetfsMagic = 0xaee71ee7;
// Reports or feature reads, then this long without any: the state is saved.
constexpr milliseconds kQuietAfter{300};
// The device goes away at a report once the host has been this long without
// a control request: it is then waiting on its write of that report, not
// about to read a reply to the report before.
constexpr milliseconds kHostSettled{100};
// The signal that wakes an endpoint thread out of its blocking read or write.
constexpr int kWakeSignal = SIGUSR2;

// The self-pipe that RequestGadgetStop and the endpoint threads write to:
// 'S' stop, 'U' the device goes away.
int g_wake[2] = {-1, -1};

void Wake(char why) {
    if (g_wake[1] >= 0) {
        const ssize_t ignored = ::write(g_wake[1], &why, 1);
        (void)ignored;
    }
}

void NoteWakeSignal(int) {}

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

bool MountGadgetfs(const std::string& folder, std::string* error) {
    struct statfs fs {};
    if (::statfs(folder.c_str(), &fs) == 0 && static_cast<long>(fs.f_type) == kGadgetfsMagic) return true;
    ::mkdir(folder.c_str(), 0755);
    if (::mount("gadget", folder.c_str(), "gadgetfs", 0, nullptr) == 0) return true;
    *error = Errno("cannot mount gadgetfs on " + folder);
    if (errno == ENODEV) *error += " (load the modules first: modprobe dummy_hcd; modprobe gadgetfs)";
    return false;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

// The controller's file: the one entry that is no endpoint.
std::string ControllerFile(const std::string& folder) {
    for (const std::string& name : FolderEntries(folder))
        if (name.rfind("ep", 0) != 0) return folder + "/" + name;
    return {};
}

// An endpoint of the controller that can be an interrupt endpoint in the
// given direction: one named for interrupts first, then one of any type,
// then a bulk one ("ep5in-int", "ep-bin", "ep1in-bulk" on dummy_udc).
std::string EndpointFile(const std::string& folder, bool in) {
    const std::string dir = in ? "in" : "out";
    std::string best;
    int bestRank = 0;
    for (const std::string& name : FolderEntries(folder)) {
        if (name.rfind("ep", 0) != 0 || name == "ep0" || name.find("-iso") != std::string::npos) continue;
        int rank = 0;
        if (name.find(dir + "-int") != std::string::npos) rank = 3;
        else if (name.rfind("ep-", 0) == 0 && name.size() > dir.size() &&
                 name.compare(name.size() - dir.size(), dir.size(), dir) == 0)
            rank = 2;
        else if (name.find(dir + "-bulk") != std::string::npos) rank = 1;
        if (rank > bestRank) bestRank = rank, best = name;
    }
    return best.empty() ? best : folder + "/" + best;
}

bool WriteAll(int fd, const Bytes& bytes) {
    return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// One plugging of the device: the controller file and, while the host has
// it configured, the two endpoints with their threads.
class Session {
public:
    Session(UsbVuzuzod& usb, sim::Vuzuzod& model, const GadgetOptions& options)
        : usb_(usb), model_(model), options_(options) {}
    ~Session() { unplug(); }

    bool plug(std::string* error);
    // Serves until a stop ('S', true) or until the device goes away ('U', false).
    bool serve();
    void unplug();

private:
    void trace(const std::string& line) const {
        if (options_.trace) options_.trace(line);
    }
    void handleEvent(const usb_gadgetfs_event& event);
    void handleSetup(const Setup& setup);
    bool startEndpoints();
    void stopEndpoints();
    void readOut();
    void writeIn();
    void sendInputReportsWhenDue();
    void noteActivity();

    UsbVuzuzod& usb_;
    sim::Vuzuzod& model_;
    const GadgetOptions& options_;
    int ep0_ = -1;
    int in_ = -1, out_ = -1;
    std::thread inThread_, outThread_;
    std::atomic<bool> endpointsStop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;  // an input report queued, or the endpoints stop
    bool goneAway_ = false;
    std::atomic<bool> unplugDue_{false};  // the OUT endpoint holds back the report the device goes away at
    Clock::time_point unplugSeen_ = Clock::time_point::max();
    Clock::time_point lastControl_ = Clock::now();

    Clock::time_point nextInput_ = Clock::time_point::max();
    std::size_t seenReports_ = 0;
    int seenFeatureReads_ = 0;
    Clock::time_point lastActivity_ = Clock::now();
    bool unsaved_ = false;
};

bool Session::plug(std::string* error) {
    const std::string controller = ControllerFile(options_.gadgetFolder);
    if (controller.empty()) {
        *error = "no USB device controller in " + options_.gadgetFolder + " (is dummy_hcd loaded?)";
        return false;
    }
    ep0_ = ::open(controller.c_str(), O_RDWR | O_CLOEXEC);
    if (ep0_ < 0) {
        *error = Errno("cannot open " + controller);
        return false;
    }
    if (!WriteAll(ep0_, GadgetfsDeviceSetup())) {
        *error = Errno("the controller " + controller + " refused the device's descriptors");
        ::close(ep0_);
        ep0_ = -1;
        return false;
    }
    trace("plugged in on " + controller);
    return true;
}

void Session::unplug() {
    stopEndpoints();
    if (ep0_ >= 0) {
        ::close(ep0_);
        ep0_ = -1;
        trace("unplugged");
    }
}

bool Session::serve() {
    for (;;) {
        pollfd fds[2] = {{ep0_, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
        const int timeoutMs = nextInput_ != Clock::time_point::max() || unplugDue_ ? 10 : 50;
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno != EINTR) return true;
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            char why = 0;
            if (::read(g_wake[0], &why, 1) == 1) {
                if (why == 'S') return true;
                if (why == 'U') return false;
            }
        }
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            usb_gadgetfs_event events[8];
            const ssize_t n = ::read(ep0_, events, sizeof events);
            if (n < 0 && errno != EINTR && errno != EAGAIN) {
                trace(Errno("reading the controller's events"));
                return true;
            }
            for (ssize_t i = 0; n > 0 && i < n / static_cast<ssize_t>(sizeof events[0]); ++i) handleEvent(events[i]);
            if (goneAway_) return false;
        }
        sendInputReportsWhenDue();
        noteActivity();
        if (unplugDue_) {
            const auto now = Clock::now();
            if (unplugSeen_ == Clock::time_point::max()) unplugSeen_ = now;
            if (now - std::max(unplugSeen_, lastControl_) >= kHostSettled) {
                trace("goes away at report " + std::to_string(model_.reportCount()));
                return false;
            }
        }
    }
}

void Session::noteActivity() {
    const std::size_t reports = model_.reportCount();
    const int featureReads = model_.featureReadCount();
    const auto now = Clock::now();
    if (reports != seenReports_ || featureReads != seenFeatureReads_) {
        seenReports_ = reports;
        seenFeatureReads_ = featureReads;
        lastActivity_ = now;
        unsaved_ = true;
    } else if (unsaved_ && now - lastActivity_ >= kQuietAfter) {
        unsaved_ = false;
        if (options_.quiet) options_.quiet();
    }
}

void Session::sendInputReportsWhenDue() {
    if (Clock::now() < nextInput_) return;
    // Input that the host has not fetched yet is not piled up: the device
    // has new text only when its last is gone.
    if (model_.queuedInputReports() == 0) {
        for (const auto& [position, text] : options_.inputReports) model_.sendInputReport(position, text);
        trace("queued " + std::to_string(options_.inputReports.size()) + " input report(s)");
    }
    nextInput_ = options_.inputEveryMs > 0 ? Clock::now() + milliseconds(options_.inputEveryMs) : Clock::time_point::max();
}

void Session::handleEvent(const usb_gadgetfs_event& event) {
    switch (event.type) {
        case GADGETFS_CONNECT:
            trace("connected, speed " + std::to_string(static_cast<int>(event.u.speed)));
            break;
        case GADGETFS_DISCONNECT:
            trace("disconnected by the host");
            stopEndpoints();
            break;
        case GADGETFS_SETUP: {
            const usb_ctrlrequest& r = event.u.setup;
            handleSetup(Setup{r.bRequestType, r.bRequest, r.wValue, r.wIndex, r.wLength});
            break;
        }
        default:
            break;
    }
}

void Session::handleSetup(const Setup& setup) {
    trace("control " + UsbVuzuzod::Describe(setup));
    lastControl_ = Clock::now();
    std::uint8_t none = 0;
    if (setup.requestType == 0x00 && setup.request == 9) {
        // SET_CONFIGURATION: the endpoints are ready before the status
        // stage ends, so the host's first report finds them.
        stopEndpoints();
        if (setup.value == 1 && !startEndpoints()) trace("the endpoints could not be set up");
        const ssize_t ignored = ::read(ep0_, &none, 0);
        (void)ignored;
        return;
    }
    ControlAnswer answer;
    if (UsbVuzuzod::WantsOutData(setup)) {
        Bytes data(setup.length);
        const ssize_t n = ::read(ep0_, data.data(), data.size());
        if (n < 0) {
            trace(Errno("reading the data of a control request"));
            return;
        }
        data.resize(static_cast<std::size_t>(n));
        answer = usb_.takeControlData(setup, data);  // the read above ended the status stage too
        if (answer.kind == ControlAnswer::Unplug) goneAway_ = true;
        return;
    }
    answer = usb_.answer(setup);
    const bool in = (setup.requestType & 0x80) != 0;
    switch (answer.kind) {
        case ControlAnswer::Send:
            if (!WriteAll(ep0_, answer.data)) trace(Errno("answering a control request"));
            break;
        case ControlAnswer::Ack: {
            const ssize_t ignored = ::read(ep0_, &none, 0);
            (void)ignored;
            break;
        }
        case ControlAnswer::Stall:
        case ControlAnswer::Unplug: {
            // gadgetfs STALLs ep0 on an I/O call in the wrong direction.
            trace("control request STALLed");
            const ssize_t ignored = in ? ::read(ep0_, &none, 0) : ::write(ep0_, &none, 0);
            (void)ignored;
            if (answer.kind == ControlAnswer::Unplug) goneAway_ = true;
            break;
        }
    }
}

bool Session::startEndpoints() {
    const std::string inFile = EndpointFile(options_.gadgetFolder, true);
    const std::string outFile = EndpointFile(options_.gadgetFolder, false);
    if (inFile.empty() || outFile.empty()) return false;
    in_ = ::open(inFile.c_str(), O_RDWR | O_CLOEXEC);
    out_ = ::open(outFile.c_str(), O_RDWR | O_CLOEXEC);
    if (in_ < 0 || out_ < 0 || !WriteAll(in_, GadgetfsEndpointSetup(kEndpointIn)) ||
        !WriteAll(out_, GadgetfsEndpointSetup(kEndpointOut))) {
        trace(Errno("setting up " + inFile + " and " + outFile));
        stopEndpoints();
        return false;
    }
    trace("configured: IN on " + inFile + ", OUT on " + outFile);
    endpointsStop_ = false;
    model_.setInputHandler([this] {
        std::lock_guard hold(mutex_);
        changed_.notify_all();
    });
    inThread_ = std::thread([this] { writeIn(); });
    outThread_ = std::thread([this] { readOut(); });
    if (!options_.inputReports.empty()) nextInput_ = Clock::now() + milliseconds(options_.inputDelayMs);
    return true;
}

void Session::stopEndpoints() {
    nextInput_ = Clock::time_point::max();
    {
        std::lock_guard hold(mutex_);
        endpointsStop_ = true;
        changed_.notify_all();
    }
    // A thread blocked in the endpoint's read or write leaves it on a signal;
    // sent until it is out, as it may be just about to block.
    for (std::thread* t : {&inThread_, &outThread_}) {
        if (!t->joinable()) continue;
        const pthread_t handle = t->native_handle();
        std::atomic<bool> joined{false};
        std::thread nudger([&] {
            while (!joined) {
                ::pthread_kill(handle, kWakeSignal);
                std::this_thread::sleep_for(milliseconds(5));
            }
        });
        t->join();
        joined = true;
        nudger.join();
    }
    model_.setInputHandler(nullptr);
    for (int* fd : {&in_, &out_})
        if (*fd >= 0) ::close(*fd), *fd = -1;
}

void Session::readOut() {
    std::uint8_t report[kReportSize];
    while (!endpointsStop_) {
        if (usb_.unplugBeforeNextReport()) {
            unplugDue_ = true;
            return;
        }
        const int stall = usb_.outStallBeforeNextReport();
        if (stall != 0) {
            trace(stall < 0 ? "OUT endpoint stalls: it takes no more reports"
                            : "OUT endpoint stalls for " + std::to_string(stall) + " ms");
            std::unique_lock hold(mutex_);
            if (stall < 0)
                changed_.wait(hold, [&] { return endpointsStop_.load(); });
            else
                changed_.wait_for(hold, milliseconds(stall), [&] { return endpointsStop_.load(); });
            continue;
        }
        const ssize_t n = ::read(out_, report, sizeof report);
        if (n < 0) {
            if (errno == EINTR) continue;
            trace(Errno("OUT endpoint"));
            return;
        }
        if (!usb_.takeOutReport(report, static_cast<std::size_t>(n))) {
            trace("goes away at report " + std::to_string(model_.reportCount()));
            Wake('U');
            return;
        }
    }
}

void Session::writeIn() {
    while (!endpointsStop_) {
        std::optional<sim::InputReport> report;
        {
            std::unique_lock hold(mutex_);
            changed_.wait_for(hold, milliseconds(100), [&] {
                return endpointsStop_.load() || model_.queuedInputReports() > 0;
            });
        }
        if (endpointsStop_) return;
        report = model_.takeInputReport();
        if (!report) continue;
        const Bytes wire = UsbVuzuzod::InputReportOnWire(*report);
        // Waits for the host's next poll of the endpoint.
        while (!endpointsStop_ && ::write(in_, wire.data(), wire.size()) < 0) {
            if (errno != EINTR) {
                trace(Errno("IN endpoint"));
                return;
            }
        }
    }
}

bool SleepUnlessStopped(int ms) {
    pollfd fd{g_wake[0], POLLIN, 0};
    const auto until = Clock::now() + milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
        if (left <= 0) return true;
        if (::poll(&fd, 1, static_cast<int>(left)) > 0) {
            char why = 0;
            if (::read(g_wake[0], &why, 1) == 1 && why == 'S') return false;
        }
    }
}

}  // namespace

bool RunGadget(UsbVuzuzod& usb, sim::Vuzuzod& model, const GadgetOptions& options, std::string* error) {
    if (!MountGadgetfs(options.gadgetFolder, error)) return false;
    if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = Errno("pipe");
        return false;
    }
    struct sigaction wake {};
    wake.sa_handler = NoteWakeSignal;  // no SA_RESTART: the blocked call returns EINTR
    sigemptyset(&wake.sa_mask);
    ::sigaction(kWakeSignal, &wake, nullptr);

    for (;;) {
        bool stopped;
        {
            Session session(usb, model, options);
            if (!session.plug(error)) return false;
            stopped = session.serve();
            session.unplug();
        }
        if (stopped) {
            if (options.quiet) options.quiet();
            return true;
        }
        // Gone away at a report: powered off, as when the cable is pulled.
        model.powerOff();
        if (options.quiet) options.quiet();
        if (options.replugAfterMs < 0) return true;
        if (!SleepUnlessStopped(options.replugAfterMs)) return true;
    }
}

void RequestGadgetStop() { Wake('S'); }

}  // namespace usbsim
