// The simulated VUZUZOD: memory, mode, selected page, the command state
// machine, the status reply, unasked input reports and fault injection.
// It knows nothing of handles or threads of the program; a transport carries
// reports between the host and this model: sim::Bus between the program's
// HID calls and it, in process, or a program of its own that is the device
// on a real USB or HID stack (see "for a transport" below).
//
// Memory: addresses 0x0000-0x7FFF are plain memory, initially 0x00; the
// user point area is 0x4000-0x5FFF (so its record count starts at 0).
// Addresses 0x8000-0xFFFF are a window onto the selected page: page 0 (the
// firmware, initially 0xFF, as erased flash) or pages 1-7 (the database
// sectors, initially 0x00). Reading the window with any other page selected
// gives 0xFF.
//
// Protocol violations are recorded as text in violations() and change
// nothing else unless said here:
// - a CMD_WRITE to an address below 0x8000 while page 128 is not selected,
//   or into the window while no page 0-7 is selected: recorded at the
//   header; the bytes that fall under the broken rule are not stored (the
//   rest of the block is), and the readback checksum is taken over what the
//   memory then holds, so it usually will not match what was sent;
// - a report whose command code is unknown: ignored;
// - a data report (command byte 0) while no CMD_WRITE expects data: ignored;
// - a report with another command byte while a CMD_WRITE expects data:
//   a known command abandons the write (the bytes received so far stay
//   stored and make the readback checksum) and is then carried out; an
//   unknown one is ignored and the write goes on waiting for its data;
// - a report of a length other than 65 bytes or with a report id other
//   than 0: recorded, then handled as the first 65 bytes, zero-padded;
// - a feature read with nothing to answer (no CMD_GET_STATUS or CMD_READ
//   pending): answered with zeros; a feature read of fewer than 65 bytes
//   fails.
//
// Unplugging powers the device off: it comes back in user data mode with
// page 0 selected, no command in progress and no input reports queued. The
// memory, the recorded reports and violations and the fault injection stay.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

using Report = std::array<std::uint8_t, 65>;
using InputReport = std::array<std::uint8_t, 9>;

// How the device takes one started write; see Vuzuzod::setWritePolicy.
struct WriteBehaviour {
    enum Kind {
        AtOnce,                // finished when started (after the report latency, if one is set)
        AfterPolls,            // pending: the polls-th non-waiting query finishes it
        Never,                 // pending until cancelled, closed or unplugged
        FailAtOnce,            // the start fails with error; nothing received
        CompleteWithError,     // pending; every query fails with error; never received
        CompletesDuringCancel,  // pending until its thread cancels it, which finds it gone through:
                                // received then, and finished as AtOnce would be
        HeldByKernel            // a write the kernel has under way (a hidraw node's): no cancel ends
                                // it; it fails with error after heldFor; never received
    } kind = AtOnce;
    int polls = 0;
    std::uint32_t bytesReported = 65;  // the byte count a finished write reports
    std::uint32_t error = 0;           // 0: 31 for FailAtOnce and HeldByKernel, device not connected for
                                       // CompleteWithError
    std::chrono::milliseconds heldFor{0};  // HeldByKernel: how long (hidraw's time-out: some 5 s)
};

class Vuzuzod {
public:
    static constexpr std::uint8_t kModeUserData = 12;
    static constexpr std::uint8_t kModeUpgrade = 18;
    static constexpr std::uint8_t kUserPage = 128;
    static constexpr int kPageCount = 8;
    static constexpr std::size_t kPageSize = 0x8000;
    static constexpr std::uint16_t kWindowAddress = 0x8000;
    static constexpr std::uint16_t kUserAreaAddress = 0x4000;
    static constexpr std::size_t kUserAreaSize = 0x2000;

    // Byte 1 of an output report.
    enum Command : std::uint8_t {
        kCmdData = 0,
        kCmdWrite = 3,
        kCmdRead = 4,
        kCmdGetStatus = 5,
        kCmdSetPage = 7,
        kCmdSetMode = 9
    };

    using WritePolicy = std::function<WriteBehaviour(int attempt, const std::uint8_t* report)>;

    Vuzuzod();
    Vuzuzod(const Vuzuzod&) = delete;
    Vuzuzod& operator=(const Vuzuzod&) = delete;

    // --- state --------------------------------------------------------------
    std::uint8_t modeCode() const;
    // Any byte, also codes that mean no mode.
    void setModeCode(std::uint8_t code);
    // CMD_SETMODE leaves the mode as it is.
    void ignoreSetMode(bool ignore);
    // After CMD_SETMODE the next statusReads status replies still give the
    // old mode, as a device that takes long to restart does.
    void switchModeSlowly(int statusReads);
    std::uint8_t page() const;
    // Selects a page as CMD_SET_PAGE does, outside any command; for
    // restoring a saved device.
    void setPage(std::uint8_t page);
    // One of pages 0-7, 32768 bytes; throws std::out_of_range for others.
    std::vector<std::uint8_t> pageBytes(int page) const;
    std::vector<std::uint8_t> userArea() const;
    // Replaces the user point area; bytes beyond the given ones become 0.
    void setUserArea(std::span<const std::uint8_t> bytes);
    // Addresses wrap at 16 bits; window addresses go to the selected page.
    std::vector<std::uint8_t> peek(std::uint16_t address, std::size_t n) const;
    void poke(std::uint16_t address, std::span<const std::uint8_t> bytes);
    // The readback checksum of the last CMD_WRITE (0 before the first).
    std::uint8_t lastChecksum() const;

    // --- what happened ------------------------------------------------------
    // Every output report received, in order. A write that was cancelled,
    // failed or still runs was not received.
    std::vector<Report> reports() const;
    // How many reports() holds, without copying them: a write policy may ask
    // it at every report of a long download.
    std::size_t reportCount() const;
    // Forgets the reports and starts the write attempts and feature reads at 0.
    void clearReports();
    // Feature reads asked for since the last clearReports, failed ones too.
    int featureReadCount() const;
    // Whether a feature read now has a reply to give (a status asked for, or
    // the rest of a CMD_READ): a transport that may hold a report not yet
    // taken waits for it otherwise.
    bool replyPending() const;
    std::vector<std::string> violations() const;
    void clearViolations();

    // --- input reports ------------------------------------------------------
    // Queues an input report: byte 1 the position, bytes 2-8 the text (cut
    // to 7 bytes, zero-padded). A pending read takes it at once.
    void sendInputReport(std::uint8_t position, std::string_view text7);
    std::size_t queuedInputReports() const;

    // --- fault injection ----------------------------------------------------
    // Decides each started write; attempt counts every start from 0. Null:
    // every write finishes at once.
    void setWritePolicy(WritePolicy policy);
    void resetWriteAttempts();
    int writeAttempts() const;
    // Feature reads whose 0-based index the predicate accepts fail. Null: none.
    void failFeatureReads(std::function<bool(int readIndex)> predicate);
    // Status byte 6 answers this instead of the real checksum; nullopt ends it.
    void forceChecksum(std::optional<std::uint8_t> checksum);
    // When report k (counted as reports().size() counts) arrives, the device
    // is unplugged instead and that write fails. Negative: never. One shot.
    void unplugAtReport(int k);
    // Every write finishes only once this much time has passed since it started.
    void setReportLatency(std::chrono::microseconds latency);

    // --- timing of the bus ----------------------------------------------------
    // A full-speed USB bus: every report, and every feature read, completes
    // at the end of the 1 ms frame in which it goes out, and one goes out per
    // frame: one started while the previous is still on the bus waits for
    // the next frame. Frames count from the moment this is switched on. It
    // takes the place of the report latency while on.
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::microseconds kFrame{1000};
    void setFrameTiming(bool on);
    bool frameTiming() const;

    // --- for a transport ------------------------------------------------------
    // What carries reports to the device calls these: the in-process bus
    // (simulator/bus/), or a program that serves the device over a real
    // USB or HID stack (simulator/gadgetfs/). Reports are given as the HID
    // seam has them: 65 bytes, byte 0 the report id (0).
    enum class Delivery { Received, UnplugInstead };

    // The write policy's decision for a write that starts now; counts the attempt.
    // Called without the bus's own lock where a test's callback may run
    // (beginWrite, readFeature), or with it (the others).
    WriteBehaviour beginWrite(const std::uint8_t* report, std::uint32_t length);
    std::chrono::microseconds reportLatency() const;
    // With frame timing: when a transfer that starts now completes; the bus
    // is taken until then. Without: nullopt.
    std::optional<Clock::time_point> takeFrame(Clock::time_point now);
    // Takes one output report: recorded and carried out, or, at the report
    // set by unplugAtReport, not taken: the transport then unplugs the device.
    Delivery receive(const std::uint8_t* report, std::uint32_t length);
    // Answers a feature read into buffer (65 bytes or more: byte 0 the report
    // id, then the 64 bytes of the report). False: the read fails, as
    // failFeatureReads or a short buffer asks.
    bool readFeature(std::uint8_t* buffer, std::uint32_t length);
    // The next queued input report (9 bytes: byte 0 the report id, byte 1
    // the position, bytes 2-8 the text), if any.
    std::optional<InputReport> takeInputReport();
    // Called (from the sender's thread, no lock held) whenever an input
    // report is queued; null: no one is told. Cleared by powerOff.
    void setInputHandler(std::function<void()> handler);
    // What unplugging does to the device (see above).
    void powerOff();

private:
    friend class Bus;
    enum class State { Idle, Writing, Reading, StatusPending };

    // The helpers below expect mutex_ held.
    std::uint8_t readByte(std::uint16_t address) const;
    void storeByte(std::uint16_t address, std::uint8_t value);
    bool canStore(std::uint16_t address) const;
    void runCommand(const Report& report);
    void takeData(const Report& report);
    void finishWrite();
    std::uint8_t readbackSum() const;
    void violation(std::string text);

    mutable std::mutex mutex_;
    std::vector<std::uint8_t> low_;                  // 0x0000-0x7FFF
    std::vector<std::vector<std::uint8_t>> pages_;   // pages 0-7
    std::uint8_t mode_ = kModeUserData;
    bool ignoreSetMode_ = false;
    int slowSwitchReads_ = 0;
    int pendingModeReads_ = 0;
    std::uint8_t modeBeforeSwitch_ = kModeUserData;
    std::uint8_t page_ = 0;

    State state_ = State::Idle;
    std::uint16_t address_ = 0;    // start of the running write or read
    std::uint32_t length_ = 0;     // its length
    std::uint32_t done_ = 0;       // bytes of it moved so far
    std::uint8_t checksum_ = 0;

    std::vector<Report> reports_;
    std::vector<std::string> violations_;
    int featureReads_ = 0;
    std::deque<InputReport> input_;
    std::function<void()> inputHandler_;

    WritePolicy writePolicy_;
    int writeAttempts_ = 0;
    std::function<bool(int)> failFeatureRead_;
    std::optional<std::uint8_t> forcedChecksum_;
    int unplugAt_ = -1;
    std::chrono::microseconds latency_{0};
    bool frameTiming_ = false;
    Clock::time_point firstFrame_;
    Clock::time_point busFreeAt_;
};

}  // namespace sim
