// vuzuzod-uhid-device: the simulated VUZUZOD made a HID device of the running
// kernel through /dev/uhid, so that programs reach it through hidraw like a
// real one. Its memory and mode come from a state file and go back to it
// when the program ends, so a job's result is checked with
// `vuzuzod-cli --simulate STATE dump`.
//
// It runs until SIGTERM or SIGINT. Protocol violations the model saw are
// printed at the end and make the exit code 1.
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/translation.h"
#include "simulator/uhid/model_link.h"
#include "simulator/uhid/uhid_device.h"

namespace {

constexpr const char* kUsage =
    "Usage: vuzuzod-uhid-device --state FILE [--unplug-at-report K] [--stall-feature-read N]\n"
    "                           [--slow-mode-switch N] [--input-report POS:TEXT] [--product-id ID]\n"
    "  --state FILE              the simulated VUZUZOD's state file (made when missing)\n"
    "  --unplug-at-report K      the device goes away once it has taken K output reports, so\n"
    "                            that the write of report K (from 0) fails, as on USB\n"
    "  --stall-feature-read N    feature read N (from 0) is refused (the kernel sees an I/O error)\n"
    "  --slow-mode-switch N      after CMD_SETMODE, N status replies still give the old mode\n"
    "  --input-report POS:TEXT   send one unasked input report once a program opens the device\n"
    "  --product-id ID           another product id (hex), as another device of the same maker\n"
    "  --note-at-report K FILE   make FILE once K output reports are taken (for tests that act\n"
    "                            in the middle of a job)\n";

int stopPipe[2] = {-1, -1};

void OnStop(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(stopPipe[1], &byte, 1);
}

struct Options {
    std::string state;
    uhid_sim::Faults faults;
    int unplugAt = -1;
    bool input = false;
    std::uint8_t inputPosition = 0;
    std::string inputText;
    std::uint16_t productId = uhid_sim::kProductId;
    int noteAt = -1;
    std::string noteFile;
};

bool ParseInt(const char* text, int* value) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end || v < 0 || v > 1000000) return false;
    *value = static_cast<int>(v);
    return true;
}

bool ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return false;
        const char* v = argv[++i];
        if (a == "--state") {
            o->state = v;
        } else if (a == "--unplug-at-report") {
            if (!ParseInt(v, &o->unplugAt)) return false;
        } else if (a == "--stall-feature-read") {
            if (!ParseInt(v, &o->faults.failFeatureRead)) return false;
        } else if (a == "--slow-mode-switch") {
            if (!ParseInt(v, &o->faults.slowModeSwitch)) return false;
        } else if (a == "--note-at-report") {
            if (!ParseInt(v, &o->noteAt) || i + 1 >= argc) return false;
            o->noteFile = argv[++i];
        } else if (a == "--product-id") {
            char* end = nullptr;
            const unsigned long id = std::strtoul(v, &end, 16);
            if (end == v || *end || id > 0xFFFF) return false;
            o->productId = static_cast<std::uint16_t>(id);
        } else if (a == "--input-report") {
            const char* colon = std::strchr(v, ':');
            int position = 0;
            if (!colon || !ParseInt(std::string(v, colon).c_str(), &position) || position > 255) return false;
            o->input = true;
            o->inputPosition = static_cast<std::uint8_t>(position);
            o->inputText = colon + 1;
        } else {
            return false;
        }
    }
    return !o->state.empty();
}

// Ends the device: gone from the kernel, its state saved, its violations told.
int Finish(int fd, const std::string& why) {
    uhid_sim::DestroyUhidDevice(fd);
    std::string error;
    int code = 0;
    if (!uhid_sim::SaveModel(&error)) {
        std::fprintf(stderr, "vuzuzod-uhid-device: the state could not be saved: %s\n", error.c_str());
        code = 1;
    }
    for (const std::string& v : uhid_sim::ModelViolations()) {
        std::fprintf(stderr, "vuzuzod-uhid-device: violation: %s\n", v.c_str());
        code = 1;
    }
    std::fprintf(stderr, "vuzuzod-uhid-device: %s; %d reports received\n", why.c_str(), uhid_sim::ModelReportCount());
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    plat::SelectLanguage(nullptr);
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string error;
    if (!uhid_sim::OpenModel(options.state, options.faults, &error)) {
        std::fprintf(stderr, "vuzuzod-uhid-device: %s\n", error.c_str());
        return 1;
    }
    if (pipe2(stopPipe, O_CLOEXEC) != 0) return 1;
    struct sigaction stop {};
    stop.sa_handler = OnStop;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);

    // The kernel queues at most 32 events for a UHID device and drops output
    // reports beyond that while hidraw's write still succeeds: a real
    // full-speed device holds the writer until it has taken each report
    // instead. Running first whenever the kernel has an event for us keeps
    // the queue short, even on one slow CPU.
    sched_param priority{};
    priority.sched_priority = 10;
    if (sched_setscheduler(0, SCHED_FIFO, &priority) != 0)
        std::fprintf(stderr, "vuzuzod-uhid-device: no real-time priority (%s): reports may be lost when the "
                     "programs write faster than this one reads\n", std::strerror(errno));

    const int fd = uhid_sim::CreateUhidDevice("VUZUZOD", options.productId, &error);
    if (fd < 0) {
        std::fprintf(stderr, "vuzuzod-uhid-device: %s\n", error.c_str());
        return 1;
    }
    bool inputSent = false;
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return Finish(fd, std::string("poll failed: ") + std::strerror(errno));
        }
        if (fds[1].revents) return Finish(fd, "stopped");
        if (!fds[0].revents) continue;
        const uhid_sim::UhidEvent event = uhid_sim::ReadUhidEvent(fd);
        switch (event.kind) {
            case uhid_sim::UhidEvent::Failed: return Finish(fd, "the UHID device failed");
            case uhid_sim::UhidEvent::Opened:
                if (options.input && !inputSent) {
                    std::array<std::uint8_t, 9> report{};
                    if (uhid_sim::TakeInputReport(options.inputPosition, options.inputText, &report))
                        uhid_sim::SendInputReport(fd, std::span(report).subspan(1));
                    inputSent = true;
                }
                break;
            case uhid_sim::UhidEvent::Output: {
                // The model takes the report as hidraw gave it: a report of
                // another length is recorded as a violation.
                uhid_sim::SendReport(event.data, event.size);
                // Output reports over UHID do not wait for the device: going
                // away right after report K-1 makes the write of report K
                // fail, as the unplug during that write does on USB.
                if (options.unplugAt >= 0 && uhid_sim::ModelReportCount() >= options.unplugAt) uhid_sim::UnplugModel();
                if (options.noteAt >= 0 && uhid_sim::ModelReportCount() >= options.noteAt) {
                    if (FILE* note = std::fopen(options.noteFile.c_str(), "w")) std::fclose(note);
                    options.noteAt = -1;
                }
                if (!uhid_sim::ModelPlugged()) return Finish(fd, "unplugged");
                break;
            }
            case uhid_sim::UhidEvent::GetReport: {
                uhid_sim::Report reply{};
                const bool feature = event.reportType == uhid_sim::UhidEvent::kFeature && event.reportNumber == 0;
                if (feature && uhid_sim::ReadFeature(&reply))
                    uhid_sim::AnswerGetReport(fd, event.id, reply, 0);
                else
                    uhid_sim::AnswerGetReport(fd, event.id, {}, EIO);
                break;
            }
            case uhid_sim::UhidEvent::SetReport:
                // The VUZUZOD takes commands as output reports only.
                uhid_sim::AnswerSetReport(fd, event.id, EIO);
                break;
            default: break;
        }
    }
}
