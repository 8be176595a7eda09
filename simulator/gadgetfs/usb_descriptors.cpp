#include "simulator/gadgetfs/usb_descriptors.h"

namespace usbsim {

namespace {

constexpr std::uint8_t kTypeDevice = 1, kTypeConfiguration = 2, kTypeString = 3, kTypeInterface = 4,
                       kTypeEndpoint = 5, kTypeHid = 0x21, kTypeHidReport = 0x22;
constexpr std::uint8_t kClassHid = 3;
constexpr std::uint8_t kTransferInterrupt = 3;

void Put16(Bytes& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

}  // namespace

Bytes DeviceDescriptor() {
    Bytes d{18, kTypeDevice};
    Put16(d, 0x0200);  // USB 2.0, at full speed
    d.insert(d.end(), {0, 0, 0, 64});  // class per interface; ep0 takes 64-byte packets
    Put16(d, kVendorId);
    Put16(d, kProductId);
    Put16(d, 0x0100);  // device release 1.00
    d.insert(d.end(), {1, 2, 3, 1});  // manufacturer, product, serial; one configuration
    return d;
}

Bytes HidReportDescriptor() {
    return {
        0x06, 0x00, 0xFF,  // usage page: vendor defined 0xFF00
        0x09, 0x01,        // usage 1
        0xA1, 0x01,        // collection: application
        0x15, 0x00,        //   logical minimum 0
        0x26, 0xFF, 0x00,  //   logical maximum 255
        0x75, 0x08,        //   report size: 8 bits
        0x95, kReportSize, //   report count: 64
        0x09, 0x01,        //   usage 1
        0x81, 0x02,        //   input: data, variable, absolute
        0x09, 0x01,        //   usage 1
        0x91, 0x02,        //   output: data, variable, absolute
        0x09, 0x01,        //   usage 1
        0xB1, 0x02,        //   feature: data, variable, absolute
        0xC0,              // end collection
    };
}

Bytes HidDescriptor() {
    Bytes d{9, kTypeHid};
    Put16(d, 0x0111);  // HID 1.11
    d.insert(d.end(), {0, 1, kTypeHidReport});  // no country; one report descriptor
    Put16(d, static_cast<std::uint16_t>(HidReportDescriptor().size()));
    return d;
}

Bytes EndpointDescriptor(std::uint8_t address) {
    Bytes d{7, kTypeEndpoint, address, kTransferInterrupt};
    Put16(d, kReportSize);
    d.push_back(1);  // polled every 1 ms frame
    return d;
}

Bytes ConfigurationDescriptor() {
    Bytes body{9, kTypeInterface, 0, 0, 2, kClassHid, 0, 0, 0};  // interface 0: two endpoints, no boot protocol
    Append(body, HidDescriptor());
    Append(body, EndpointDescriptor(kEndpointIn));
    Append(body, EndpointDescriptor(kEndpointOut));
    Bytes c{9, kTypeConfiguration};
    Put16(c, static_cast<std::uint16_t>(9 + body.size()));
    c.insert(c.end(), {1, 1, 0, 0x80, 50});  // one interface, configuration 1, bus powered, 100 mA
    Append(c, body);
    return c;
}

std::optional<Bytes> StringDescriptor(const UsbStrings& strings, std::uint8_t index, std::uint16_t language) {
    if (index == 0) {
        Bytes d{4, kTypeString};
        Put16(d, kLanguageEnglishUs);
        return d;
    }
    if (language != kLanguageEnglishUs) return std::nullopt;
    const std::string* text = index == 1 ? &strings.manufacturer
                              : index == 2 ? &strings.product
                              : index == 3 ? &strings.serial
                                           : nullptr;
    if (!text) return std::nullopt;
    // UTF-16LE of the ASCII text; a descriptor holds at most 126 units.
    Bytes d{0, kTypeString};
    for (std::size_t i = 0; i < text->size() && i < 126; ++i) {
        const auto c = static_cast<unsigned char>((*text)[i]);
        Put16(d, c < 0x80 ? c : '?');
    }
    d[0] = static_cast<std::uint8_t>(d.size());
    return d;
}

Bytes GadgetfsDeviceSetup() {
    Bytes b{0, 0, 0, 0};
    Append(b, ConfigurationDescriptor());
    Append(b, DeviceDescriptor());
    return b;
}

Bytes GadgetfsEndpointSetup(std::uint8_t address) {
    Bytes b{1, 0, 0, 0};
    Append(b, EndpointDescriptor(address));
    return b;
}

}  // namespace usbsim
