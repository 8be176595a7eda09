// The device model as a USB device: what it answers to each control
// request, what it does with each report on its OUT endpoint, and the faults
// that only a USB device can show (an OUT endpoint that stops taking
// reports, a STALLed feature read, going away at a chosen report). No I/O:
// gadgetfs_device.cpp moves the bytes.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "simulator/gadgetfs/usb_descriptors.h"
#include "simulator/model/vuzuzod_model.h"

namespace usbsim {

struct UsbFaults {
    // The device goes away (the gadget closes) instead of taking this
    // report, counted from 0 as the model counts them: the host's write of
    // it fails, as with the in-process bus. Negative: never. Once.
    int unplugAtReport = -1;
    // Once this many reports are taken, the OUT endpoint takes nothing more
    // (the host's writes are NAKed until they time out) for stallOutMs
    // milliseconds, or until the device goes away when 0. Negative: never.
    int stallOutAtReport = -1;
    int stallOutMs = 0;
    // Feature reads (GET_REPORT), counted from 0, answered with a STALL.
    std::set<int> stalledFeatureReads;
    // After CMD_SETMODE, this many status replies still give the old mode.
    int slowModeSwitchReads = 0;
};

// One control request's SETUP packet.
struct Setup {
    std::uint8_t requestType = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;
};

// What the device does in the data and status stages.
struct ControlAnswer {
    enum Kind {
        Send,   // an IN data stage with these bytes (at most wLength of them)
        Ack,    // no data, or the OUT data taken: the status stage completes
        Stall,  // the request is refused
        Unplug  // the device goes away instead of answering
    } kind = Stall;
    Bytes data;
};

class UsbVuzuzod {
public:
    UsbVuzuzod(sim::Vuzuzod& model, UsbStrings strings, const UsbFaults& faults);

    // A request whose data stage (if any) goes to the host, or that has none.
    // For one with OUT data use takeControlData once the data are in.
    ControlAnswer answer(const Setup& setup);
    // A request with an OUT data stage (SET_REPORT), with its data.
    ControlAnswer takeControlData(const Setup& setup, const Bytes& data);

    // A report that arrived on the OUT endpoint: 64 bytes, without report id.
    // False: the device goes away instead of taking it.
    bool takeOutReport(const std::uint8_t* data, std::size_t length);
    // Asked before the OUT endpoint takes its next report: true (once) when
    // that report is the one the device goes away at. The endpoint then takes
    // nothing, so the host's write of it is still pending when the device goes.
    bool unplugBeforeNextReport();
    // Asked before the OUT endpoint takes its next report: how long it waits
    // first (milliseconds; -1: until the device goes away; 0: not at all).
    // The stall comes once.
    int outStallBeforeNextReport();

    // An input report of the model as it goes out on the IN endpoint: its
    // 8 bytes after the report id, zero-padded to 64.
    static Bytes InputReportOnWire(const sim::InputReport& report);
    static bool WantsOutData(const Setup& setup) { return (setup.requestType & 0x80) == 0 && setup.length > 0; }
    // A short text of the request, for the program's trace.
    static std::string Describe(const Setup& setup);

private:
    ControlAnswer getReport(const Setup& setup);

    sim::Vuzuzod& model_;
    UsbStrings strings_;
    UsbFaults faults_;
    std::mutex mutex_;
    bool outStallDone_ = false;
    bool unplugDone_ = false;
};

}  // namespace usbsim
