/*
 * Models the device behind one mutex: the plain accessors read or set a field under it, and a
 * transport drives the protocol through beginWrite, receive, readFeature and takeInputReport.
 * receive records each output report and passes it to the command state machine (runCommand,
 * takeData, finishWrite), whose state_, address_, length_ and done_ decide what a later data
 * report stores or a later feature read answers. readFeature hands out the status reply or the
 * next chunk of a CMD_READ and returns the state to Idle once that is done. Test callbacks (the
 * write policy, the feature-read predicate, the input handler) are copied under the lock and run
 * outside it, so they may call back into the device without deadlocking.
 */
#include "simulator/model/vuzuzod_model.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "platform/types.h"

namespace sim {

namespace {

// A report is the id byte plus 64 bytes; data sits at bytes 2-64, so one report carries 63 bytes
// of a CMD_WRITE or CMD_READ.
constexpr std::uint32_t kReportSize = 65;
constexpr std::uint32_t kChunk = 63;
// The error given to FailAtOnce and HeldByKernel writes whose policy left error at 0.
constexpr std::uint32_t kGeneralFailure = 31;

// "0x%04X" is at most 6 characters, so 8 leaves room for the terminator; 0x8000 gives "0x8000".
std::string Hex16(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

// kCmdData is deliberately absent: receive handles data reports separately, and this only decides
// whether a report that breaks into a CMD_WRITE abandons it (known) or is ignored (unknown).
bool IsKnownCommand(std::uint8_t code) {
    switch (code) {
        case Vuzuzod::kCmdWrite:
        case Vuzuzod::kCmdRead:
        case Vuzuzod::kCmdGetStatus:
        case Vuzuzod::kCmdSetPage:
        case Vuzuzod::kCmdSetMode:
            return true;
        default:
            return false;
    }
}

// Cuts longer input to 65 bytes and zero-fills shorter input; a 10-byte report gives bytes 10-64
// as 0.
Report Padded(const std::uint8_t* bytes, std::uint32_t length) {
    Report report{};
    std::copy_n(bytes, std::min(length, kReportSize), report.begin());
    return report;
}

}  // namespace

// Plain memory and pages 1-7 start at 0x00; page 0 is then overwritten with 0xFF.
Vuzuzod::Vuzuzod() : low_(kPageSize, 0x00), pages_(kPageCount, std::vector<std::uint8_t>(kPageSize, 0x00)) {
    std::fill(pages_[0].begin(), pages_[0].end(), std::uint8_t{0xFF});
}

// --- state -------------------------------------------------------------------

std::uint8_t Vuzuzod::modeCode() const {
    std::lock_guard hold(mutex_);
    return mode_;
}

void Vuzuzod::setModeCode(std::uint8_t code) {
    std::lock_guard hold(mutex_);
    mode_ = code;
}

// Only stored here; the next CMD_SETMODE in runCommand turns it into pendingModeReads_.
void Vuzuzod::switchModeSlowly(int statusReads) {
    std::lock_guard hold(mutex_);
    slowSwitchReads_ = statusReads;
}

void Vuzuzod::ignoreSetMode(bool ignore) {
    std::lock_guard hold(mutex_);
    ignoreSetMode_ = ignore;
}

std::uint8_t Vuzuzod::page() const {
    std::lock_guard hold(mutex_);
    return page_;
}

void Vuzuzod::setPage(std::uint8_t page) {
    std::lock_guard hold(mutex_);
    page_ = page;
}

std::vector<std::uint8_t> Vuzuzod::pageBytes(int page) const {
    // Checked before locking, since nothing shared is needed to reject the index; the page is
    // returned as a copy.
    if (page < 0 || page >= kPageCount) throw std::out_of_range("no such page");
    std::lock_guard hold(mutex_);
    return pages_[static_cast<std::size_t>(page)];
}

// 0x4000 + 0x2000 ends at 0x6000, inside low_, so no window address is involved.
std::vector<std::uint8_t> Vuzuzod::userArea() const {
    std::lock_guard hold(mutex_);
    auto first = low_.begin() + kUserAreaAddress;
    return {first, first + kUserAreaSize};
}

void Vuzuzod::setUserArea(std::span<const std::uint8_t> bytes) {
    std::lock_guard hold(mutex_);
    auto first = low_.begin() + kUserAreaAddress;
    // Zeroing first makes bytes beyond a short input 0; input longer than 0x2000 bytes is cut.
    std::fill(first, first + kUserAreaSize, std::uint8_t{0});
    std::copy_n(bytes.begin(), std::min(bytes.size(), kUserAreaSize), first);
}

std::vector<std::uint8_t> Vuzuzod::peek(std::uint16_t address, std::size_t n) const {
    std::lock_guard hold(mutex_);
    std::vector<std::uint8_t> bytes(n);
    // The 16-bit cast wraps: peek(0xFFFF, 2) reads 0xFFFF, then 0x0000; window addresses go
    // through the current page_.
    for (std::size_t i = 0; i < n; ++i) bytes[i] = readByte(static_cast<std::uint16_t>(address + i));
    return bytes;
}

void Vuzuzod::poke(std::uint16_t address, std::span<const std::uint8_t> bytes) {
    std::lock_guard hold(mutex_);
    // Goes straight to storeByte without canStore, so low memory is written whatever page is
    // selected; window bytes are dropped only when page_ is not 0-7.
    for (std::size_t i = 0; i < bytes.size(); ++i) storeByte(static_cast<std::uint16_t>(address + i), bytes[i]);
}

std::uint8_t Vuzuzod::lastChecksum() const {
    std::lock_guard hold(mutex_);
    return checksum_;
}

// --- what happened -------------------------------------------------------------

std::vector<Report> Vuzuzod::reports() const {
    std::lock_guard hold(mutex_);
    return reports_;
}

std::size_t Vuzuzod::reportCount() const {
    std::lock_guard hold(mutex_);
    return reports_.size();
}

bool Vuzuzod::replyPending() const {
    std::lock_guard hold(mutex_);
    return state_ == State::StatusPending || state_ == State::Reading;
}

void Vuzuzod::clearReports() {
    std::lock_guard hold(mutex_);
    reports_.clear();
    // Resetting both counters restarts the attempt numbers seen by the write policy and the
    // indices seen by the feature-read predicate at 0.
    writeAttempts_ = 0;
    featureReads_ = 0;
}

int Vuzuzod::featureReadCount() const {
    std::lock_guard hold(mutex_);
    return featureReads_;
}

std::vector<std::string> Vuzuzod::violations() const {
    std::lock_guard hold(mutex_);
    return violations_;
}

void Vuzuzod::clearViolations() {
    std::lock_guard hold(mutex_);
    violations_.clear();
}

// --- input reports -------------------------------------------------------------

void Vuzuzod::sendInputReport(std::uint8_t position, std::string_view text7) {
    InputReport report{};
    report[1] = position;
    // report[0], the report id, stays 0; text beyond 7 bytes is dropped and a shorter text leaves
    // zeros.
    std::copy_n(text7.begin(), std::min<std::size_t>(text7.size(), 7), report.begin() + 2);
    std::function<void()> handler;
    {
        std::lock_guard hold(mutex_);
        input_.push_back(report);
        handler = inputHandler_;
    }
    // Outside the lock: the bus takes its own lock and then this one.
    if (handler) handler();
}

std::size_t Vuzuzod::queuedInputReports() const {
    std::lock_guard hold(mutex_);
    return input_.size();
}

// --- fault injection -----------------------------------------------------------

void Vuzuzod::setWritePolicy(WritePolicy policy) {
    std::lock_guard hold(mutex_);
    writePolicy_ = std::move(policy);
}

void Vuzuzod::resetWriteAttempts() {
    std::lock_guard hold(mutex_);
    writeAttempts_ = 0;
}

int Vuzuzod::writeAttempts() const {
    std::lock_guard hold(mutex_);
    return writeAttempts_;
}

void Vuzuzod::failFeatureReads(std::function<bool(int readIndex)> predicate) {
    std::lock_guard hold(mutex_);
    failFeatureRead_ = std::move(predicate);
}

void Vuzuzod::forceChecksum(std::optional<std::uint8_t> checksum) {
    std::lock_guard hold(mutex_);
    forcedChecksum_ = checksum;
}

void Vuzuzod::unplugAtReport(int k) {
    std::lock_guard hold(mutex_);
    unplugAt_ = k;
}

void Vuzuzod::setReportLatency(std::chrono::microseconds latency) {
    std::lock_guard hold(mutex_);
    latency_ = latency;
}

// --- the bus's side ----------------------------------------------------------

WriteBehaviour Vuzuzod::beginWrite(const std::uint8_t* report, std::uint32_t length) {
    WritePolicy policy;
    int attempt;
    {
        std::lock_guard hold(mutex_);
        // The attempt is counted before the policy runs, so every start gets its own number, even
        // one the policy fails.
        attempt = writeAttempts_++;
        policy = writePolicy_;
    }
    // The policy runs unlocked so that it may look at the device itself.
    Report copy = Padded(report, length);
    // The policy sees the padded 65-byte copy, never the caller's buffer of possibly other length.
    WriteBehaviour behaviour = policy ? policy(attempt, copy.data()) : WriteBehaviour{};
    // Default error codes apply only where the policy set none; an explicit error is kept as
    // given.
    if (behaviour.error == 0) {
        if (behaviour.kind == WriteBehaviour::FailAtOnce || behaviour.kind == WriteBehaviour::HeldByKernel)
            behaviour.error = kGeneralFailure;
        if (behaviour.kind == WriteBehaviour::CompleteWithError) behaviour.error = plat::kErrorDeviceNotConnected;
    }
    return behaviour;
}

std::chrono::microseconds Vuzuzod::reportLatency() const {
    std::lock_guard hold(mutex_);
    return latency_;
}

void Vuzuzod::setFrameTiming(bool on) {
    std::lock_guard hold(mutex_);
    frameTiming_ = on;
    firstFrame_ = busFreeAt_ = Clock::now();
}

bool Vuzuzod::frameTiming() const {
    std::lock_guard hold(mutex_);
    return frameTiming_;
}

std::optional<Vuzuzod::Clock::time_point> Vuzuzod::takeFrame(Clock::time_point now) {
    std::lock_guard hold(mutex_);
    if (!frameTiming_) return std::nullopt;
    // The bus is free at a frame's end at the earliest, so a transfer that
    // waited for it goes out in the frame after.
    Clock::time_point start = std::max(now, busFreeAt_);
    // Integer frame count since firstFrame_. With firstFrame_ = T, busFreeAt_ = T+1 ms and now =
    // T+0.2 ms: start is T+1 ms, one frame before, so the transfer completes at T+2 ms; with now =
    // T+2.5 ms it completes at T+3 ms.
    auto framesBefore = (start - firstFrame_) / kFrame;
    busFreeAt_ = firstFrame_ + (framesBefore + 1) * kFrame;
    return busFreeAt_;
}

Vuzuzod::Delivery Vuzuzod::receive(const std::uint8_t* bytes, std::uint32_t length) {
    std::lock_guard hold(mutex_);
    // Checked before the report is recorded: reports_.size() == k means k reports were taken, so
    // report k is never in reports_; resetting to -1 makes it fire once.
    if (unplugAt_ >= 0 && reports_.size() == static_cast<std::size_t>(unplugAt_)) {
        unplugAt_ = -1;
        return Delivery::UnplugInstead;
    }
    Report report = Padded(bytes, length);
    reports_.push_back(report);
    if (length != kReportSize) violation("output report of " + std::to_string(length) + " bytes");
    if (report[0] != 0) violation("output report with report id " + std::to_string(report[0]));

    std::uint8_t code = report[1];
    // During a CMD_WRITE a data report feeds takeData, an unknown command is ignored with the
    // write still waiting, and a known one first closes the write through finishWrite and then
    // runs.
    if (state_ == State::Writing) {
        if (code == kCmdData) {
            takeData(report);
            return Delivery::Received;
        }
        std::string expected = std::to_string(length_ - done_);
        if (!IsKnownCommand(code)) {
            violation("data report with command byte " + std::to_string(code) + " while CMD_WRITE expects " +
                      expected + " more bytes; ignored");
            return Delivery::Received;
        }
        violation("command " + std::to_string(code) + " while CMD_WRITE expects " + expected + " more bytes");
        finishWrite();
    } else if (code == kCmdData) {
        violation("data report while no CMD_WRITE expects data");
        return Delivery::Received;
    }
    runCommand(report);
    return Delivery::Received;
}

bool Vuzuzod::readFeature(std::uint8_t* buffer, std::uint32_t length) {
    std::function<bool(int)> fail;
    int index;
    {
        std::lock_guard hold(mutex_);
        // Counted before any check, so short and injected-failure reads also advance the index.
        index = featureReads_++;
        if (length < kReportSize) {
            violation("feature read of " + std::to_string(length) + " bytes");
            return false;
        }
        fail = failFeatureRead_;
    }
    // The predicate runs unlocked, and the lock is taken again afterwards, so state_ may have
    // changed between the two sections.
    if (fail && fail(index)) return false;

    std::lock_guard hold(mutex_);
    // The whole buffer is zeroed, so Idle and Writing still answer true with an all-zero reply.
    std::fill_n(buffer, length, std::uint8_t{0});
    switch (state_) {
        case State::StatusPending:
            // A slow restart: the old mode answers until the switch is done.
            if (pendingModeReads_ > 0 && --pendingModeReads_ == 0) mode_ = kModeUpgrade;
            buffer[4] = pendingModeReads_ > 0 ? modeBeforeSwitch_ : mode_;
            buffer[6] = forcedChecksum_.value_or(checksum_);
            state_ = State::Idle;
            break;
        case State::Reading: {
            // A CMD_READ of 100 bytes answers 63 bytes at buffer[2..] on the first read and 37 on
            // the second, then returns to Idle.
            std::uint32_t n = std::min(kChunk, length_ - done_);
            for (std::uint32_t i = 0; i < n; ++i)
                buffer[2 + i] = readByte(static_cast<std::uint16_t>(address_ + done_ + i));
            done_ += n;
            if (done_ == length_) state_ = State::Idle;
            break;
        }
        case State::Writing:
            violation("feature read while CMD_WRITE expects data");
            break;
        case State::Idle:
            violation("feature read with no reply pending");
            break;
    }
    return true;
}

std::optional<InputReport> Vuzuzod::takeInputReport() {
    std::lock_guard hold(mutex_);
    if (input_.empty()) return std::nullopt;
    InputReport report = input_.front();
    input_.pop_front();
    return report;
}

void Vuzuzod::setInputHandler(std::function<void()> handler) {
    std::lock_guard hold(mutex_);
    inputHandler_ = std::move(handler);
}

void Vuzuzod::powerOff() {
    std::lock_guard hold(mutex_);
    // Only mode, page, command state and the input queue are reset; memory, recorded reports,
    // violations and fault injection stay.
    mode_ = kModeUserData;
    page_ = 0;
    state_ = State::Idle;
    input_.clear();
    inputHandler_ = nullptr;
}

// --- the command state machine -------------------------------------------------

std::uint8_t Vuzuzod::readByte(std::uint16_t address) const {
    if (address < kWindowAddress) return low_[address];
    // Page 128 (the user page) or any page above 7 selects no stored page, so the window reads
    // 0xFF.
    if (page_ < kPageCount) return pages_[page_][address - kWindowAddress];
    return 0xFF;
}

bool Vuzuzod::canStore(std::uint16_t address) const {
    // Plain memory is writable only with page 128 selected, the window only with a page 0-7.
    return address < kWindowAddress ? page_ == kUserPage : page_ < kPageCount;
}

// Does not check canStore; protocol writes check it first, while poke calls this directly.
void Vuzuzod::storeByte(std::uint16_t address, std::uint8_t value) {
    if (address < kWindowAddress)
        low_[address] = value;
    else if (page_ < kPageCount)
        pages_[page_][address - kWindowAddress] = value;
}

void Vuzuzod::runCommand(const Report& report) {
    // Big-endian: bytes 3-4 are the address and 5-6 the length, so 80 00 00 40 means 64 bytes at
    // 0x8000.
    auto be16 = [&](std::size_t at) { return static_cast<std::uint16_t>(report[at] << 8 | report[at + 1]); };
    switch (report[1]) {
        case kCmdWrite:
        case kCmdRead:
            address_ = be16(3);
            length_ = be16(5);
            done_ = 0;
            if (report[1] == kCmdRead) {
                state_ = length_ ? State::Reading : State::Idle;
                return;
            }
            state_ = State::Writing;
            {
                bool lowRefused = false, windowRefused = false;
                // The whole range is checked at the header, so each kind of refused address gives
                // at most one violation per write, however many bytes it covers.
                for (std::uint32_t i = 0; i < length_; ++i) {
                    auto address = static_cast<std::uint16_t>(address_ + i);
                    if (canStore(address)) continue;
                    (address < kWindowAddress ? lowRefused : windowRefused) = true;
                }
                std::string where = "CMD_WRITE to " + Hex16(address_) + " with page " + std::to_string(page_);
                if (lowRefused) violation(where + ": addresses below 0x8000 need page 128; not stored");
                if (windowRefused) violation(where + ": the window needs a page 0-7; not stored");
            }
            // A zero-length write ends at once with done_ 0, so its checksum is 0.
            if (length_ == 0) finishWrite();
            return;
        case kCmdGetStatus:
            state_ = State::StatusPending;
            return;
        case kCmdSetPage:
            page_ = report[2];
            state_ = State::Idle;
            return;
        case kCmdSetMode:
            // A slow switch takes precedence over ignoreSetMode_.
            if (slowSwitchReads_ > 0) {
                modeBeforeSwitch_ = mode_;
                pendingModeReads_ = slowSwitchReads_ + 1;
            } else if (!ignoreSetMode_) {
                mode_ = kModeUpgrade;
            }
            state_ = State::Idle;
            return;
        default:
            // state_ is left as it was, so a pending status or read stays pending.
            violation("unknown command code " + std::to_string(report[1]) + "; ignored");
            return;
    }
}

void Vuzuzod::takeData(const Report& report) {
    // Refused bytes are skipped but still counted in done_, so the write ends after length_ bytes
    // either way; 100 bytes take reports of 63 and 37.
    std::uint32_t n = std::min(kChunk, length_ - done_);
    for (std::uint32_t i = 0; i < n; ++i) {
        auto address = static_cast<std::uint16_t>(address_ + done_ + i);
        if (canStore(address)) storeByte(address, report[2 + i]);
    }
    done_ += n;
    if (done_ == length_) finishWrite();
}

void Vuzuzod::finishWrite() {
    // Sums the done_ bytes from address_, so an abandoned write's checksum covers only what
    // arrived.
    checksum_ = readbackSum();
    state_ = State::Idle;
}

std::uint8_t Vuzuzod::readbackSum() const {
    unsigned sum = 0;
    // Reads memory as it now is, so refused bytes add whatever they hold; the sum is cut to 8
    // bits.
    for (std::uint32_t i = 0; i < done_; ++i) sum += readByte(static_cast<std::uint16_t>(address_ + i));
    return static_cast<std::uint8_t>(sum);
}

// Called only from code already holding mutex_; it takes no lock itself.
void Vuzuzod::violation(std::string text) { violations_.push_back(std::move(text)); }

}  // namespace sim
