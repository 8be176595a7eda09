// Runs one job of the main dialog, through its button, against a simulated
// VUZUZOD with one fault, and checks what the user and the device are left
// with: the words shown, the time the system asked to wait, the link and the
// buttons once the dialog's messages are handled, the device's memory and
// the user's files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/system_fixture.h"

namespace vztest {

enum class Job { Firmware, Database, WritePoints, ReadPoints, Erase };

enum class Fault {
    None,
    Unplug,               // the cable goes as report `at` is sent
    Never,                // report `at` never completes, nor does any retry: the device hangs
    CompleteWithError,    // report `at` completes with an error, every time
    Stall,                // report `at` completes on its kStallPolls-th poll
    StallPastPolls,       // report `at` never completes; its retry goes at once
    ThroughDuringCancel,  // report `at` turns out to have gone through when it is cancelled
    ShortCount,           // report `at` says 64 bytes were written
    FailRead,             // feature read `at` (counted from 0 in the job) fails
    WrongChecksum,        // the status reply gives checksum `at` whatever was stored
    ModeAtLink,           // the device answers mode code `at` from the start
    ModeAfterSetMode,     // the device answers mode code `at` after CMD_SETMODE
    DeviceCount,          // the user point area's count is `at`
    OtherProgramStatus,   // another program's status command and read reach the device before report `at`
};

inline constexpr int kStallPolls = 40;

struct Outcome {
    // Every box, in order; each is answered OK.
    std::vector<std::string> boxes;
    // The job's own words of success end it ("Finished !", "ALL DONE !!", "Saved ...").
    bool done;
    // Firmware, database: how many bytes of the new image (the seven sectors
    // in order) the device holds from the start, the rest as before.
    // User point jobs: the count the device holds; the counted records are
    // the first of the old ones followed by the file's.
    int stored;
    // The sum of every sleep the system asked for.
    std::uint32_t waitedMs;
    // The mode caption once every message is handled; null: unlinked.
    const char* modeAfter;
    // Whether the job gets as far as its file dialog.
    bool picksFile = true;
};

struct Case {
    Job job;
    std::uint8_t linkedIn;  // mode code of the device when the dialog links it
    Fault fault;
    int at;
    Outcome outcome;
};

std::string Describe(const Case& c);

class FaultTest : public SystemTest {
protected:
    void RunCase(const Case& c);
    void TearDown() override;

private:
    void Prepare(const Case& c);
    void ApplyFault(const Case& c);
    void PressAndWait(const Case& c);
    void CheckWords(const Case& c);
    void CheckLink(const Case& c);
    void CheckMemory(const Case& c);
    void CheckFiles(const Case& c);
    // The seven sectors that the database file gives, as a fault-free run sends them.
    std::vector<std::uint8_t> NewDatabase();

    std::filesystem::path folder_;
    std::map<std::string, std::string> filesBefore_;
    std::string input_, output_;
    std::vector<std::uint8_t> lowBefore_;
    std::vector<std::vector<std::uint8_t>> pagesBefore_;
    std::vector<std::uint8_t> newDatabase_;
};

}  // namespace vztest
