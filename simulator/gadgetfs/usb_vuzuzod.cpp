/*
 * Turns USB control requests and OUT-endpoint reports into calls on the device model, and returns
 * what the device does in each control transfer's data and status stages. answer dispatches first
 * on bmRequestType, then on bRequest, and stalls every combination it does not match.
 * takeControlData handles a SET_REPORT once its OUT data have arrived. The constructor hands the
 * slow-mode and feature-STALL faults to the model. The unplug and OUT-stall faults are checked
 * under the mutex and fire once each.
 */
#include "simulator/gadgetfs/usb_vuzuzod.h"

#include <algorithm>
#include <cstdio>

namespace usbsim {

namespace {

// bmRequestType: direction, type and recipient in one byte.
constexpr std::uint8_t kStandardToDevice = 0x00, kStandardToInterface = 0x01, kStandardFromDevice = 0x80,
                       kStandardFromInterface = 0x81, kClassToInterface = 0x21, kClassFromInterface = 0xA1;
constexpr std::uint8_t kGetDescriptor = 6, kSetConfiguration = 9, kSetInterface = 11;
constexpr std::uint8_t kGetReport = 1, kGetIdle = 2, kSetReport = 9, kSetIdle = 10, kSetProtocol = 11;
constexpr std::uint8_t kReportInput = 1, kReportOutput = 2, kReportFeature = 3;
constexpr std::uint8_t kDescriptorDevice = 1, kDescriptorConfiguration = 2, kDescriptorString = 3,
                       kDescriptorHid = 0x21, kDescriptorHidReport = 0x22;

// The host's wLength caps the reply: the 41-byte configuration descriptor asked for with wLength 9
// goes out as its first 9 bytes.
ControlAnswer Send(Bytes data, std::uint16_t length) {
    if (data.size() > length) data.resize(length);
    return {ControlAnswer::Send, std::move(data)};
}

ControlAnswer Ack() { return {ControlAnswer::Ack, {}}; }
ControlAnswer Stall() { return {ControlAnswer::Stall, {}}; }

}  // namespace

UsbVuzuzod::UsbVuzuzod(sim::Vuzuzod& model, UsbStrings strings, const UsbFaults& faults)
    : model_(model), strings_(std::move(strings)), faults_(faults) {
    // The stall predicate captures its own copy of the set, so the model's callback does not refer
    // to faults_.
    if (faults_.slowModeSwitchReads > 0) model_.switchModeSlowly(faults_.slowModeSwitchReads);
    if (!faults_.stalledFeatureReads.empty())
        model_.failFeatureReads([stalled = faults_.stalledFeatureReads](int index) { return stalled.count(index) > 0; });
}

ControlAnswer UsbVuzuzod::answer(const Setup& setup) {
    // The wValue high byte is the descriptor type and the low byte its index; 0x0302, for example,
    // is string descriptor 2.
    const std::uint8_t type = static_cast<std::uint8_t>(setup.value >> 8);
    const std::uint8_t index = static_cast<std::uint8_t>(setup.value & 0xFF);
    switch (setup.requestType) {
        case kStandardFromDevice:
            if (setup.request != kGetDescriptor) return Stall();
            if (type == kDescriptorDevice) return Send(DeviceDescriptor(), setup.length);
            // Only configuration index 0 exists, matching the single configuration the device
            // descriptor announces.
            if (type == kDescriptorConfiguration && index == 0) return Send(ConfigurationDescriptor(), setup.length);
            if (type == kDescriptorString) {
                // For string requests, wIndex carries the language id rather than an interface
                // number.
                auto text = StringDescriptor(strings_, index, setup.index);
                return text ? Send(std::move(*text), setup.length) : Stall();
            }
            return Stall();
        case kStandardFromInterface:
            // Only interface 0 exists, so a descriptor request for any other interface stalls.
            if (setup.request != kGetDescriptor || setup.index != 0) return Stall();
            if (type == kDescriptorHidReport) return Send(HidReportDescriptor(), setup.length);
            if (type == kDescriptorHid) return Send(HidDescriptor(), setup.length);
            return Stall();
        case kStandardToDevice:
            // SET_CONFIGURATION with value 0 (unconfigured) or 1 is acknowledged; any other
            // configuration value stalls.
            if (setup.request == kSetConfiguration && setup.value <= 1) return Ack();
            return Stall();
        case kStandardToInterface:
            if (setup.request == kSetInterface && setup.value == 0 && setup.index == 0) return Ack();
            return Stall();
        case kClassFromInterface:
            if (setup.index != 0) return Stall();
            if (setup.request == kGetReport) return getReport(setup);
            // GET_IDLE always reports an idle rate of 0.
            if (setup.request == kGetIdle) return Send({0}, setup.length);
            return Stall();
        case kClassToInterface:
            if (setup.index != 0) return Stall();
            if (setup.request == kSetIdle || setup.request == kSetProtocol) return Ack();
            // A SET_REPORT without data carries nothing to take.
            return Stall();
        default:
            return Stall();
    }
}

ControlAnswer UsbVuzuzod::getReport(const Setup& setup) {
    const std::uint8_t type = static_cast<std::uint8_t>(setup.value >> 8);
    const std::uint8_t id = static_cast<std::uint8_t>(setup.value & 0xFF);
    // The reports carry no id: only id 0 is there.
    if (id != 0) return Stall();
    if (type == kReportFeature) {
        // The buffer leaves room for the report id that the model writes first. Dropping that byte
        // leaves 64 bytes on the wire. A failed read, such as a fault-stalled one, becomes a
        // STALL.
        std::uint8_t reply[1 + kReportSize] = {};
        if (!model_.readFeature(reply, sizeof reply)) return Stall();
        return Send(Bytes(reply + 1, reply + sizeof reply), setup.length);
    }
    // Nothing is waiting to go in: an input report asked for is all zeros.
    if (type == kReportInput) return Send(Bytes(kReportSize, 0), setup.length);
    return Stall();
}

ControlAnswer UsbVuzuzod::takeControlData(const Setup& setup, const Bytes& data) {
    const std::uint8_t type = static_cast<std::uint8_t>(setup.value >> 8);
    const std::uint8_t id = static_cast<std::uint8_t>(setup.value & 0xFF);
    // The data stage is over when this is called; gadgetfs cannot STALL it
    // any more, so anything else is taken and ignored.
    if (setup.requestType != kClassToInterface || setup.request != kSetReport || setup.index != 0 || id != 0 ||
        type != kReportOutput)
        return Ack();
    // The unplug check runs before the model takes the report, so the report at unplugAtReport is
    // never counted.
    if (unplugBeforeNextReport()) return {ControlAnswer::Unplug, {}};
    return takeOutReport(data.data(), data.size()) ? Ack() : ControlAnswer{ControlAnswer::Unplug, {}};
}

bool UsbVuzuzod::takeOutReport(const std::uint8_t* data, std::size_t length) {
    // The model has reports as the HID seam writes them: report id 0 first.
    std::uint8_t report[1 + kReportSize] = {};
    // Longer data are cut to 64 bytes. With length 10, report holds id 0 plus 10 bytes and taken
    // is 11.
    std::copy_n(data, std::min<std::size_t>(length, kReportSize), report + 1);
    // A short transfer stays short, so that the model records it.
    const auto taken = static_cast<std::uint32_t>(1 + std::min<std::size_t>(length, kReportSize));
    return model_.receive(report, taken) == sim::Vuzuzod::Delivery::Received;
}

bool UsbVuzuzod::unplugBeforeNextReport() {
    std::lock_guard hold(mutex_);
    if (unplugDone_ || faults_.unplugAtReport < 0) return false;
    // This uses equality: it fires only when exactly unplugAtReport reports have been taken.
    if (model_.reportCount() != static_cast<std::size_t>(faults_.unplugAtReport)) return false;
    unplugDone_ = true;
    return true;
}

int UsbVuzuzod::outStallBeforeNextReport() {
    std::lock_guard hold(mutex_);
    if (outStallDone_ || faults_.stallOutAtReport < 0) return 0;
    // This uses at-least, unlike the unplug check, so the stall fires at the first check after the
    // count is reached.
    if (model_.reportCount() < static_cast<std::size_t>(faults_.stallOutAtReport)) return 0;
    outStallDone_ = true;
    // A stallOutMs of zero or less maps to -1, meaning the endpoint waits until the device goes
    // away.
    return faults_.stallOutMs > 0 ? faults_.stallOutMs : -1;
}

Bytes UsbVuzuzod::InputReportOnWire(const sim::InputReport& report) {
    Bytes wire(kReportSize, 0);
    // The report id byte is dropped, and whatever follows the report's bytes stays zero up to 64.
    std::copy(report.begin() + 1, report.end(), wire.begin());
    return wire;
}

std::string UsbVuzuzod::Describe(const Setup& setup) {
    char text[80];
    // The request fields are printed in hex and wLength in decimal. A device descriptor read
    // prints as "80 06 wValue 0100 wIndex 0000 wLength 18".
    std::snprintf(text, sizeof text, "%02X %02X wValue %04X wIndex %04X wLength %u", setup.requestType,
                  setup.request, setup.value, setup.index, static_cast<unsigned>(setup.length));
    return text;
}

}  // namespace usbsim
