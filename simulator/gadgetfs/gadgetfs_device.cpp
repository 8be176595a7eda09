#include "simulator/gadgetfs/gadgetfs_device.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/aio_abi.h>
#include <linux/usb/gadgetfs.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>

namespace usbsim {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr long kGadgetfsMagic = 0xaee71ee7;
// Reports or feature reads, then this long without any: the state is saved.
constexpr milliseconds kQuietAfter{300};
// A feature read with no reply to give waits at most this long for a read
// queued on the OUT endpoint to complete (see takeReportsBefore).
constexpr long kOutSettleNs = 20'000'000;
// The device goes away at a report once the host has been this long without
// a control request: it is then waiting on its write of that report, not
// about to read a reply to the report before.
constexpr milliseconds kHostSettled{100};

// The signal that wakes the IN endpoint's writer out of its blocking write.
constexpr int kWakeSignal = SIGUSR2;

// The self-pipe that RequestGadgetStop writes 'S' to.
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
    const int why = errno;
    *error = Errno("cannot mount gadgetfs on " + folder);
    if (why == ENODEV) *error += " (load the modules first: modprobe dummy_hcd; modprobe gadgetfs)";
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

// Linux's own asynchronous I/O, which gadgetfs endpoints take: the OUT
// endpoint's read is waited for in the same loop as the control requests,
// so that a report the host has written is always taken before the request
// that follows it (a feature read right after CMD_GET_STATUS must find the
// status asked for; a reader thread of its own may not have taken the
// report yet). The IN endpoint is written by a thread of its own with plain
// blocking writes: dummy_udc finishes an IN transfer inside its queueing
// when its one-report FIFO is free, and gadgetfs then takes a lock it holds
// already, which hangs the kernel for an asynchronous write.
long IoSetup(unsigned events, aio_context_t* context) { return ::syscall(SYS_io_setup, events, context); }
long IoDestroy(aio_context_t context) { return ::syscall(SYS_io_destroy, context); }
long IoSubmit(aio_context_t context, iocb* io) { return ::syscall(SYS_io_submit, context, 1L, &io); }
long IoGetEvents(aio_context_t context, long least, long most, io_event* events, timespec* timeout) {
    return ::syscall(SYS_io_getevents, context, least, most, events, timeout);
}

// One plugging of the device: the controller file and, while the host has
// it configured, the two endpoints.
class Session {
public:
    Session(UsbVuzuzod& usb, sim::Vuzuzod& model, const GadgetOptions& options)
        : usb_(usb), model_(model), options_(options) {}
    ~Session() { unplug(); }

    bool plug(std::string* error);
    // Serves until a stop ('S', true) or until the device goes away (false).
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
    bool configured() const { return events_ >= 0; }
    void submitOut();
    void takeCompletions();
    bool takeCompletion(timespec wait);
    void takeReportsBefore(const Setup& setup);
    void writeIn();
    void stopWriter();
    void sendInputReportsWhenDue();
    void noteActivity();

    UsbVuzuzod& usb_;
    sim::Vuzuzod& model_;
    const GadgetOptions& options_;
    int ep0_ = -1;
    int in_ = -1, out_ = -1;
    aio_context_t io_ = 0;
    int events_ = -1;  // an eventfd: counts finished endpoint transfers
    iocb outIo_{};
    bool outPending_ = false;
    std::uint8_t outBuffer_[kReportSize] = {};
    std::thread writer_;
    std::atomic<bool> writerStop_{false};
    std::mutex mutex_;
    std::condition_variable inputQueued_;
    bool goneAway_ = false;
    // The OUT endpoint takes nothing until then (max: for good).
    std::optional<Clock::time_point> outStalledUntil_;
    bool unplugDue_ = false;  // the OUT endpoint holds back the report the device goes away at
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
    // The writer first: gadgetfs holds the endpoint's lock through a blocking
    // write, and taking the device off the bus waits for that lock. Then
    // closing the controller's file takes the device off the bus, and the
    // controller ends the OUT endpoint's queued read: only after that may
    // the asynchronous I/O be let go (see stopEndpoints).
    stopWriter();
    if (ep0_ >= 0) {
        ::close(ep0_);
        ep0_ = -1;
        trace("unplugged");
    }
    stopEndpoints();
}

bool Session::serve() {
    for (;;) {
        pollfd fds[3] = {{ep0_, POLLIN, 0}, {g_wake[0], POLLIN, 0}, {events_, POLLIN, 0}};
        const bool soon = nextInput_ != Clock::time_point::max() || unplugDue_ || outStalledUntil_;
        const int ready = ::poll(fds, configured() ? 3 : 2, soon ? 10 : 50);
        if (ready < 0 && errno != EINTR) return true;
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            char why = 0;
            if (::read(g_wake[0], &why, 1) == 1 && why == 'S') return true;
        }
        // Reports first: the host wrote them before it asked what follows.
        if (configured()) takeCompletions();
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
        if (outStalledUntil_ && Clock::now() >= *outStalledUntil_) {
            outStalledUntil_.reset();
            trace("OUT endpoint takes reports again");
            submitOut();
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
            // The controller has ended what was queued on the endpoints; they
            // stay set up, and the next configuration queues transfers again.
            trace("disconnected by the host");
            nextInput_ = Clock::time_point::max();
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
        if (setup.value == 1) {
            if (!configured() && !startEndpoints()) trace("the endpoints could not be set up");
            submitOut();
            if (!options_.inputReports.empty()) nextInput_ = Clock::now() + milliseconds(options_.inputDelayMs);
        }
        const ssize_t ignored = ::read(ep0_, &none, 0);
        (void)ignored;
        return;
    }
    if (UsbVuzuzod::WantsOutData(setup)) {
        Bytes data(setup.length);
        const ssize_t n = ::read(ep0_, data.data(), data.size());
        if (n < 0) {
            trace(Errno("reading the data of a control request"));
            return;
        }
        data.resize(static_cast<std::size_t>(n));
        // The read above ended the status stage too.
        if (usb_.takeControlData(setup, data).kind == ControlAnswer::Unplug) goneAway_ = true;
        return;
    }
    takeReportsBefore(setup);
    const ControlAnswer answer = usb_.answer(setup);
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
    events_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    io_ = 0;
    if (events_ < 0 || IoSetup(4, &io_) != 0) {
        trace(Errno("asynchronous I/O"));
        stopEndpoints();
        return false;
    }
    trace("configured: IN on " + inFile + ", OUT on " + outFile);
    writerStop_ = false;
    model_.setInputHandler([this] {
        std::lock_guard hold(mutex_);
        inputQueued_.notify_all();
    });
    writer_ = std::thread([this] { writeIn(); });
    return true;
}

void Session::stopEndpoints() {
    stopWriter();
    nextInput_ = Clock::time_point::max();
    outStalledUntil_.reset();
    if (io_ != 0) {
        // Never cancel a read queued on a gadgetfs endpoint (nor let the
        // context go while one is): the cancel completes it at once, inside
        // the lock that the completion takes, and the kernel hangs. The
        // controller ends it when the device leaves the bus.
        const auto until = Clock::now() + std::chrono::seconds(2);
        while (outPending_ && Clock::now() < until) {
            io_event done[1];
            timespec wait{0, 50'000'000};
            if (IoGetEvents(io_, 1, 1, done, &wait) == 1) outPending_ = false;
        }
        if (outPending_)
            trace("a read is still queued on the OUT endpoint; its I/O context is left as it is");
        else
            IoDestroy(io_);
        io_ = 0;
    }
    outPending_ = false;
    for (int* fd : {&in_, &out_, &events_})
        if (*fd >= 0) ::close(*fd), *fd = -1;
}

void Session::stopWriter() {
    if (!writer_.joinable()) return;
    {
        std::lock_guard hold(mutex_);
        writerStop_ = true;
        inputQueued_.notify_all();
    }
    // A write waiting for the host's poll ends on a signal (gadgetfs then
    // takes its transfer back); sent until the thread is out, as it may be
    // just about to block.
    const pthread_t handle = writer_.native_handle();
    std::atomic<bool> joined{false};
    std::thread nudger([&] {
        while (!joined) {
            ::pthread_kill(handle, kWakeSignal);
            std::this_thread::sleep_for(milliseconds(5));
        }
    });
    writer_.join();
    joined = true;
    nudger.join();
    model_.setInputHandler(nullptr);
}

void Session::writeIn() {
    while (!writerStop_) {
        {
            std::unique_lock hold(mutex_);
            inputQueued_.wait_for(hold, milliseconds(100),
                                  [&] { return writerStop_.load() || model_.queuedInputReports() > 0; });
        }
        if (writerStop_) return;
        const std::optional<sim::InputReport> report = model_.takeInputReport();
        if (!report) continue;
        const Bytes wire = UsbVuzuzod::InputReportOnWire(*report);
        // Goes out at the host's next poll of the endpoint. A report the host
        // does not take (it left the bus) is lost, as with a real device.
        while (!writerStop_ && ::write(in_, wire.data(), wire.size()) < 0 && errno == EINTR) {
        }
    }
}

void Session::submitOut() {
    if (!configured() || outPending_ || outStalledUntil_ || unplugDue_) return;
    if (usb_.unplugBeforeNextReport()) {
        unplugDue_ = true;
        return;
    }
    if (const int stall = usb_.outStallBeforeNextReport(); stall != 0) {
        trace(stall < 0 ? "OUT endpoint stalls: it takes no more reports"
                        : "OUT endpoint stalls for " + std::to_string(stall) + " ms");
        outStalledUntil_ = stall < 0 ? Clock::time_point::max() : Clock::now() + milliseconds(stall);
        return;
    }
    outIo_ = iocb{};
    outIo_.aio_lio_opcode = IOCB_CMD_PREAD;
    outIo_.aio_fildes = static_cast<std::uint32_t>(out_);
    outIo_.aio_buf = reinterpret_cast<std::uintptr_t>(outBuffer_);
    outIo_.aio_nbytes = sizeof outBuffer_;
    outIo_.aio_flags = IOCB_FLAG_RESFD;
    outIo_.aio_resfd = static_cast<std::uint32_t>(events_);
    if (IoSubmit(io_, &outIo_) == 1) outPending_ = true;
    else trace(Errno("OUT endpoint"));
}

void Session::takeCompletions() {
    std::uint64_t count = 0;
    const ssize_t ignored = ::read(events_, &count, sizeof count);
    (void)ignored;
    takeCompletion(timespec{0, 0});
}

// A report that the host's write has sent may not be ours yet when the
// next control request comes: gadgetfs completes a read on an endpoint only
// once a kernel worker has copied the data, and that worker may run after
// the host's next request has reached ep0. A feature read answered then
// would find the reply of the command before (all zeros after a plug). The
// host's write returned only when the transfer was done, so the worker is
// already due and runs as soon as this program lets it: a feature read that
// has no reply to give yet waits for it (a host that reads with nothing
// asked waits the time out); one that has a reply yields once, for a host
// that left a CMD_READ half read and asks anew.
void Session::takeReportsBefore(const Setup& setup) {
    if (!configured() || !outPending_ || setup.requestType != 0xA1 || setup.request != 1) return;
    bool taken;
    if (model_.replyPending()) {
        ::sched_yield();
        taken = takeCompletion(timespec{0, 0});
    } else {
        taken = takeCompletion(timespec{0, kOutSettleNs});
    }
    if (taken) trace("a report came in just before the feature read");
}

// True when a report was taken.
bool Session::takeCompletion(timespec wait) {
    io_event done[1];
    if (!outPending_ || IoGetEvents(io_, wait.tv_nsec > 0 ? 1 : 0, 1, done, &wait) != 1) return false;
    outPending_ = false;
    if (done[0].res < 0) {
        // The host left the bus; the next configuration queues a read again.
        errno = static_cast<int>(-done[0].res);
        trace(Errno("OUT endpoint"));
        return false;
    }
    if (!usb_.takeOutReport(outBuffer_, static_cast<std::size_t>(done[0].res))) {
        goneAway_ = true;
        return false;
    }
    submitOut();
    return true;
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
    wake.sa_handler = NoteWakeSignal;  // no SA_RESTART: the blocked write returns EINTR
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
