// The VUZUZOD as the kernel's UHID driver presents it: a HID device with the
// VUZUZOD's ids and a vendor-defined report descriptor of 64-byte input,
// output and feature reports, without report ids. hidraw then carries every
// report with a leading report id 0: output reports arrive here as 65 bytes
// beginning with 0, and a feature read must be answered with 65 bytes
// beginning with 0.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace uhid_sim {

constexpr std::uint16_t kVendorId = 0x0483;
constexpr std::uint16_t kProductId = 0x0000;

// Opens /dev/uhid and creates the device. -1 with *error set on failure.
int CreateUhidDevice(const std::string& name, std::uint16_t productId, std::string* error);
void DestroyUhidDevice(int fd);

// One event from the kernel, as far as the device needs it.
struct UhidEvent {
    enum Kind { Output, GetReport, SetReport, Opened, Closed, Started, Stopped, Other, Failed } kind = Other;
    std::uint32_t id = 0;            // GetReport, SetReport: the request to answer
    enum ReportType : std::uint8_t { kFeature = 0, kOutput = 1, kInput = 2 };
    std::uint8_t reportType = 0;     // GetReport, SetReport
    std::uint8_t reportNumber = 0;
    std::uint8_t data[4096] = {};    // Output, SetReport
    std::uint16_t size = 0;
};

// Reads one event; Failed when the read fails.
UhidEvent ReadUhidEvent(int fd);
bool AnswerGetReport(int fd, std::uint32_t id, std::span<const std::uint8_t> data, std::uint16_t error);
bool AnswerSetReport(int fd, std::uint32_t id, std::uint16_t error);
// Sends an input report (64 bytes, zero-padded).
bool SendInputReport(int fd, std::span<const std::uint8_t> data);

}  // namespace uhid_sim
