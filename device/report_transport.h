// One 65-byte HID report to or from the VUZUZOD.
#pragma once

#include <cstdint>

#include "platform/translation.h"
#include "platform/types.h"

namespace vz {

constexpr std::uint32_t kReportSize = 65;

// Writes one output report and waits for its completion for up to
// pollCount ms (the budget of pollCount polls of 1 ms each); a write that
// does not finish in time, or finishes with an error, is cancelled and
// tried once more. Shows no message.
bool WriteReport(plat::FileHandle device, const std::uint8_t* report, std::uint32_t length, std::uint32_t* cbWritten,
                 std::uint32_t pollCount);

// After a WriteReport that failed: whether the device is not answering. A
// write under way with the kernel cannot be called back by a cancel (the
// hidraw node's): it ends only with the kernel's own time-out of some 5 s,
// far past all the tries of a report. Such a failure must end the job at
// once, with no further tries: each would cost as much again, and a report
// that may have reached the device is never sent twice.
bool DeviceNotAnswering();

// The error box of a report that could not be sent: text as it stands,
// then, when the device is not answering, on a line of its own (stored in
// English: whoever shows it puts it through plat::Tr):
constexpr const char* kNotAnsweringText =
    N_("The VUZUZOD is not answering: it did not take a report within the USB time-out. Nothing more was sent. "
       "Re-plug the USB cable and try again.");
void ShowWriteFailure(const char* text);

// What the status line shows while a report waits longer than a second for
// the device to take it; the caption before it comes back after the wait.
constexpr const char* kWaitingForDeviceText = N_("Waiting for the VUZUZOD to take a report...");

// Reads one 65-byte feature report; the caller puts the report id in byte 0.
bool ReadFeatureReport(plat::FileHandle device, std::uint8_t* buffer);

}  // namespace vz
