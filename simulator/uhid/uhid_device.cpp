/*
 * Presents the VUZUZOD to the Linux kernel through /dev/uhid. CreateUhidDevice opens the node and
 * writes a CREATE2 event carrying the device's ids and the fixed vendor report descriptor, and
 * returns the descriptor that every other call uses. ReadUhidEvent takes one kernel event at a
 * time and copies only the fields the device needs into a UhidEvent. GetReport and SetReport
 * events carry an id that the matching Answer call must send back. All writes go through
 * WriteEvent, and DestroyUhidDevice removes the device and closes the descriptor.
 */
#include "simulator/uhid/uhid_device.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace uhid_sim {
namespace {

// Vendor-defined page 0xFF00, one application collection holding a 64-byte
// input, output and feature report of 8-bit values, no report ids.
constexpr std::uint8_t kReportDescriptor[] = {
    0x06, 0x00, 0xFF,  // Usage Page (vendor defined 0xFF00)
    0x09, 0x01,        // Usage (1)
    0xA1, 0x01,        // Collection (Application)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x40,        //   Report Count (64)
    0x09, 0x02,        //   Usage (2)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x95, 0x40,        //   Report Count (64)
    0x09, 0x03,        //   Usage (3)
    0x91, 0x02,        //   Output (Data, Variable, Absolute)
    0x95, 0x40,        //   Report Count (64)
    0x09, 0x04,        //   Usage (4)
    0xB1, 0x02,        //   Feature (Data, Variable, Absolute)
    0xC0,              // End Collection
};

// Retries only when interrupted by a signal; a short write, or any other error, counts as failure
// because the kernel expects one whole uhid_event per write.
bool WriteEvent(int fd, const uhid_event& event) {
    ssize_t n;
    do n = write(fd, &event, sizeof event);
    while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof event);
}

// Copies at most size - 1 bytes, so the last byte keeps the zero of the zero-initialized event: in
// a 64-byte field a 70-character text keeps 63 characters and stays terminated.
void CopyText(std::uint8_t* to, std::size_t size, const std::string& text) {
    std::memcpy(to, text.data(), std::min(size - 1, text.size()));
}

}  // namespace

int CreateUhidDevice(const std::string& name, std::uint16_t productId, std::string* error) {
    // O_CLOEXEC keeps the UHID descriptor from passing into programs this process executes.
    int fd = open("/dev/uhid", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        *error = std::string("/dev/uhid cannot be opened: ") + std::strerror(errno);
        return -1;
    }
    uhid_event event{};
    event.type = UHID_CREATE2;
    uhid_create2_req& c = event.u.create2;
    CopyText(c.name, sizeof c.name, name);
    CopyText(c.phys, sizeof c.phys, "vuzuzod-uhid");
    CopyText(c.uniq, sizeof c.uniq, "VZ0001");
    // The descriptor length goes in rd_size and its bytes in rd_data; the kernel builds the
    // device's reports from them.
    c.rd_size = sizeof kReportDescriptor;
    std::memcpy(c.rd_data, kReportDescriptor, sizeof kReportDescriptor);
    c.bus = BUS_USB;
    c.vendor = kVendorId;
    c.product = productId;
    c.version = 0x0100;
    // On a failed create the descriptor is closed here, so the caller owns a descriptor only when
    // the returned value is not -1.
    if (!WriteEvent(fd, event)) {
        *error = std::string("UHID_CREATE2 failed: ") + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

void DestroyUhidDevice(int fd) {
    // A negative descriptor, such as -1 from a failed create, is ignored; otherwise the device is
    // destroyed before the descriptor is closed.
    if (fd < 0) return;
    uhid_event event{};
    event.type = UHID_DESTROY;
    WriteEvent(fd, event);
    close(fd);
}

UhidEvent ReadUhidEvent(int fd) {
    UhidEvent result;
    uhid_event event{};
    ssize_t n;
    do n = read(fd, &event, sizeof event);
    while (n < 0 && errno == EINTR);
    // End of file (0) and read errors both give Failed.
    if (n <= 0) {
        result.kind = UhidEvent::Failed;
        return result;
    }
    // An event type not handled below leaves kind as Other.
    switch (event.type) {
        case UHID_START: result.kind = UhidEvent::Started; break;
        case UHID_STOP: result.kind = UhidEvent::Stopped; break;
        case UHID_OPEN: result.kind = UhidEvent::Opened; break;
        case UHID_CLOSE: result.kind = UhidEvent::Closed; break;
        case UHID_OUTPUT:
            result.kind = UhidEvent::Output;
            // The copy is clamped to the 4096-byte data buffer, and size records how much was
            // kept.
            result.size = std::min<std::uint16_t>(event.u.output.size, sizeof result.data);
            result.reportType = event.u.output.rtype;
            std::memcpy(result.data, event.u.output.data, result.size);
            break;
        case UHID_GET_REPORT:
            result.kind = UhidEvent::GetReport;
            result.id = event.u.get_report.id;
            result.reportNumber = event.u.get_report.rnum;
            result.reportType = event.u.get_report.rtype;
            break;
        case UHID_SET_REPORT:
            result.kind = UhidEvent::SetReport;
            result.id = event.u.set_report.id;
            result.reportNumber = event.u.set_report.rnum;
            result.reportType = event.u.set_report.rtype;
            // The payload is clamped the same way as an output report.
            result.size = std::min<std::uint16_t>(event.u.set_report.size, sizeof result.data);
            std::memcpy(result.data, event.u.set_report.data, result.size);
            break;
        default: break;
    }
    return result;
}

// When error is nonzero the reply carries size 0 and no data; otherwise at most the reply's data
// capacity is copied and a longer span is cut off there.
bool AnswerGetReport(int fd, std::uint32_t id, std::span<const std::uint8_t> data, std::uint16_t error) {
    uhid_event event{};
    event.type = UHID_GET_REPORT_REPLY;
    event.u.get_report_reply.id = id;
    event.u.get_report_reply.err = error;
    const std::size_t n = std::min(data.size(), sizeof event.u.get_report_reply.data);
    event.u.get_report_reply.size = static_cast<std::uint16_t>(error ? 0 : n);
    if (!error) std::memcpy(event.u.get_report_reply.data, data.data(), n);
    return WriteEvent(fd, event);
}

// The id must be the one from the SetReport event being answered.
bool AnswerSetReport(int fd, std::uint32_t id, std::uint16_t error) {
    uhid_event event{};
    event.type = UHID_SET_REPORT_REPLY;
    event.u.set_report_reply.id = id;
    event.u.set_report_reply.err = error;
    return WriteEvent(fd, event);
}

// Size is always 64: a shorter span is padded with the event's zeros, and a longer one is cut at
// 64 bytes.
bool SendInputReport(int fd, std::span<const std::uint8_t> data) {
    uhid_event event{};
    event.type = UHID_INPUT2;
    event.u.input2.size = 64;
    std::memcpy(event.u.input2.data, data.data(), std::min<std::size_t>(data.size(), 64));
    return WriteEvent(fd, event);
}

}  // namespace uhid_sim
