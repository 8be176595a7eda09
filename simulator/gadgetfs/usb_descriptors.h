// The VUZUZOD as the USB host sees it: a full-speed HID device, vendor
// 0x0483, product 0x0000, one interface with an interrupt IN and an
// interrupt OUT endpoint polled every frame, and a vendor-defined report
// descriptor with 64-byte input, output and feature reports and no report
// ids (the HID seam's report id 0). All bytes little-endian, as on the bus.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace usbsim {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kVendorId = 0x0483;
constexpr std::uint16_t kProductId = 0x0000;
constexpr std::uint16_t kReportSize = 64;
constexpr std::uint8_t kEndpointIn = 0x81;
constexpr std::uint8_t kEndpointOut = 0x01;
constexpr std::uint16_t kLanguageEnglishUs = 0x0409;

// The texts of string descriptors 1-3.
struct UsbStrings {
    std::string manufacturer = "Korvante";
    std::string product = "VUZUZOD";
    std::string serial = "VZSIM0001";
};

Bytes DeviceDescriptor();
Bytes HidReportDescriptor();
// The HID class descriptor, as it stands in the configuration.
Bytes HidDescriptor();
Bytes EndpointDescriptor(std::uint8_t address);
// Configuration 1 with its interface, HID and endpoint descriptors.
Bytes ConfigurationDescriptor();
// String descriptor index (0: the language list); nullopt for an index the
// device has not, or for a language other than US English.
std::optional<Bytes> StringDescriptor(const UsbStrings& strings, std::uint8_t index, std::uint16_t language);

// What gadgetfs takes on the device file: tag 0, the full-speed
// configuration (no high-speed one: the device is full speed only), then
// the device descriptor.
Bytes GadgetfsDeviceSetup();
// What it takes on an endpoint file: tag 1, then the endpoint descriptor.
Bytes GadgetfsEndpointSetup(std::uint8_t address);

}  // namespace usbsim
