#include "core/support_log.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "platform/kernel.h"
#include "platform/shown_texts.h"
#include "platform/support_log.h"
#include "platform/ui.h"
#include "resources/resource_ids.h"

namespace vz {

namespace {

// A run that writes more than this is caught in a loop, not worth more disk.
constexpr std::size_t kFileLimit = 256 * 1024;
// "Copy details" gives one job's part, which is short; this is its ceiling.
constexpr std::size_t kDetailsLimit = 64 * 1024;
constexpr const char* kIndent = "         ";

// A text that changes only in its numbers (a percentage, a sector count)
// is one line of the log: its first value is written at once, the last one
// when something else is shown, so the log says where it started and
// where it stopped.
struct ControlLine {
    int id;
    std::string text;   // the last one shown
    std::string shape;  // of the last one written
    std::string held;   // the latest line of that shape not written yet; empty when none
};

plat::LockHandle logLock;  // made once, kept for the process's life
plat::SupportLogHandle logFile;
std::size_t fileBytes;
bool fileGivenUp;
std::string heading;
std::string section;
bool sectionFull;
std::vector<ControlLine> controlLines;
std::string lastStatus;
std::string jobName;
std::string loggedDevice;

class Held {
public:
    Held() { plat::EnterLock(logLock); }
    ~Held() { plat::LeaveLock(logLock); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

std::string Clock() {
    const plat::LocalTime now = plat::GetLocalTime();
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u ", static_cast<unsigned>(now.hour),
                  static_cast<unsigned>(now.minute), static_cast<unsigned>(now.second));
    return text;
}

// One entry: the time, then the text, its further lines indented under it.
std::string Line(const std::string& text) {
    std::string line = Clock();
    for (char c : text) {
        if (c == '\r') continue;
        line += c;
        if (c == '\n') line += kIndent;
    }
    return line + "\n";
}

void WriteToFile(const std::string& line) {
    if (!logFile || fileGivenUp) return;
    if (fileBytes + line.size() > kFileLimit) {
        static const char full[] = "(the log of this run is full)\n";
        plat::AppendSupportLog(logFile, full, sizeof full - 1);
        fileGivenUp = true;
        return;
    }
    // A write that fails once is not tried again: the job must not wait on a broken disk.
    if (!plat::AppendSupportLog(logFile, line.data(), static_cast<std::uint32_t>(line.size())))
        fileGivenUp = true;
    fileBytes += line.size();
}

void AddToSection(const std::string& line) {
    if (sectionFull) return;
    if (section.size() + line.size() > kDetailsLimit) {
        section += "(more followed)\n";
        sectionFull = true;
        return;
    }
    section += line;
}

void WriteLine(const std::string& line) {
    WriteToFile(line);
    AddToSection(line);
}

void WriteHeldLines() {
    for (ControlLine& control : controlLines) {
        if (control.held.empty()) continue;
        WriteLine(control.held);
        control.held.clear();
    }
}

void Write(const std::string& text) {
    WriteHeldLines();
    WriteLine(Line(text));
}

std::string Shape(const std::string& text) {
    std::string shape;
    for (char c : text) {
        const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
        if (!digit || shape.empty() || shape.back() != '#') shape += digit ? '#' : c;
    }
    return shape;
}

const char* ControlName(int id) {
    switch (id) {
        case res::kStatusText: return "Status";
        case res::kSectorText: return "Sector";
        case res::kVersionText: return "Version";
        case res::kLinkText: return "Link";
        case res::kModeText: return "Mode";
        case res::kPointGaugeText: return "Points";
        case res::kFooterText: return "Notice";
        case res::kTotalPointsText: return "Total";
        case res::kNumberEdit: return "Number";
        default: return nullptr;
    }
}

void LogControlText(int id, const std::string& text) {
    // What the device's own input says is no text of ours, and no control shows it.
    if (id == res::kListenerText) return;
    if (id == res::kStatusText) lastStatus = text;
    ControlLine* control = nullptr;
    for (ControlLine& line : controlLines)
        if (line.id == id) control = &line;
    if (!control) control = &controlLines.emplace_back(ControlLine{id, std::string(), std::string(), std::string()});
    // Shown again as it stands (the link after each job): nothing new.
    if (text == control->text) return;
    control->text = text;
    // A control emptied for the next job: its next text is news again.
    if (text.empty()) {
        if (!control->held.empty()) WriteLine(control->held);
        control->held.clear();
        control->shape.clear();
        return;
    }
    const char* name = ControlName(id);
    const std::string entry = (name ? std::string(name) : "Text " + std::to_string(id)) + ": " + text;
    std::string shape = Shape(text);
    if (shape == control->shape) {
        control->held = Line(entry);
        return;
    }
    // The held line of this control goes first, with every other.
    Write(entry);
    control->shape = std::move(shape);
}

void LogShownText(const plat::ShownText& shown) {
    Held hold;
    switch (shown.kind) {
        case plat::ShownText::Kind::ControlText: LogControlText(shown.id, shown.text); return;
        case plat::ShownText::Kind::Box:
            Write(std::string("Box \"") + shown.title + "\": " + shown.text);
            return;
        case plat::ShownText::Kind::BoxAnswer:
            // A box with one button has no answer to tell.
            if ((shown.boxFlags & 0x0F) == plat::kBoxOkCancel)
                Write(std::string("Answer: ") + (shown.answer == plat::kAnswerOk ? "OK" : "Cancel"));
            return;
    }
}

const char* ModeName() {
    switch (g_app.linkMode.load()) {
        case LinkMode::UserData: return "user data mode";
        case LinkMode::Upgrade: return "upgrade mode";
        case LinkMode::Unlinked: break;
    }
    return "mode not known";
}

std::string DeviceNow() {
    if (g_app.hDevice == plat::kInvalidFile) return "Device: none";
    return std::string("Device: ") + g_app.devicePath + " (" + ModeName() + ")";
}

const char* ProgramName() { return g_app.programName ? g_app.programName : "vuzuzod-toolbox"; }

std::string Heading(const char* caption) {
    char system[160];
    plat::DescribeSystem(system, sizeof system);
    const plat::LocalTime now = plat::GetLocalTime();
    char started[80];
    std::snprintf(started, sizeof started, "%04u-%02u-%02u %02u:%02u:%02u", static_cast<unsigned>(now.year),
                  static_cast<unsigned>(now.month), static_cast<unsigned>(now.day), static_cast<unsigned>(now.hour),
                  static_cast<unsigned>(now.minute), static_cast<unsigned>(now.second));
    return std::string(ProgramName()) + ", " + caption + (g_app.bSimulatedDevice ? " (simulated VUZUZOD)" : "") +
           "\nSystem: " + system + "\nRun started: " + started + "\n";
}

}  // namespace

void StartSupportLog(const char* caption) {
    if (!logLock) logLock = plat::CreateLock();
    {
        Held hold;
        logFile = g_app.programName ? plat::OpenSupportLog(g_app.programName, kSupportLogRuns) : nullptr;
        fileBytes = 0;
        fileGivenUp = false;
        heading = Heading(caption);
        section.clear();
        sectionFull = false;
        controlLines.clear();
        lastStatus.clear();
        jobName.clear();
        loggedDevice.clear();
        WriteToFile(heading);
    }
    plat::WatchShownTexts(LogShownText);
}

void EndSupportLog() {
    plat::WatchShownTexts(nullptr);
    Held hold;
    Write("Run ended");
    plat::CloseSupportLog(logFile);
    logFile = nullptr;
}

void LogJobStart(const char* job) {
    if (!logLock) return;
    Held hold;
    WriteHeldLines();
    section.clear();
    sectionFull = false;
    jobName = job;
    lastStatus.clear();
    Write("Job: " + jobName + ", " + DeviceNow());
}

void LogJobEnd(JobOutcome outcome) {
    if (!logLock) return;
    Held hold;
    const char* word = "ended";
    switch (outcome) {
        case JobOutcome::Ended: break;
        case JobOutcome::NotCompleted: word = "did not complete"; break;
        case JobOutcome::Stopped: word = "was stopped on request"; break;
        case JobOutcome::Refused: word = "was refused"; break;
    }
    std::string text = "Outcome: " + jobName + " " + word;
    // The job's own last word on what it did.
    text += lastStatus.empty() ? std::string(", no status shown") : ", status \"" + lastStatus + "\"";
    Write(text);
}

void LogDeviceLink() {
    if (!logLock) return;
    Held hold;
    const std::string device = g_app.hDevice == plat::kInvalidFile ? std::string() : g_app.devicePath;
    if (device == loggedDevice) return;
    loggedDevice = device;
    Write(device.empty() ? std::string("Device: none") : "Device: " + device);
}

std::string SupportDetails() {
    if (!logLock) return std::string();
    Held hold;
    std::string details = heading + DeviceNow() + "\n\n" + section;
    for (const ControlLine& control : controlLines) details += control.held;
    return details;
}

void CopySupportDetails(plat::WindowHandle owner) {
    const std::string details = SupportDetails();
    plat::CopyToClipboard(owner, details.c_str());
}

}  // namespace vz
