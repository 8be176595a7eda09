// The simulated VUZUZOD as a USB device: the descriptors the host reads,
// the answer to each control request, the reports of the OUT endpoint and
// the faults, without gadgetfs (the kernel tests run the program itself).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>


#include <string>
#include <vector>

#include "simulator/gadgetfs/usb_descriptors.h"
#include "simulator/gadgetfs/usb_vuzuzod.h"
#include "simulator/model/vuzuzod_model.h"

namespace {

using sim::Vuzuzod;
using usbsim::Bytes;
using usbsim::ControlAnswer;
using usbsim::Setup;
using usbsim::UsbFaults;
using usbsim::UsbVuzuzod;

// Reads a little-endian 16-bit field, the byte order USB descriptors use: bytes 0x83, 0x04 give
// 0x0483.
std::uint16_t Le16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }

// A report as it crosses the OUT endpoint: 64 bytes, no report id.
Bytes Wire(std::uint8_t code, std::uint8_t parameter = 0, std::uint16_t address = 0, std::uint16_t length = 0) {
    // Zero-filled, so every byte past the six-byte header is 0. Address and length go high byte
    // first, unlike the descriptors' fields: address 0x4000 gives wire[2] = 0x40 and wire[3] =
    // 0x00.
    Bytes wire(64, 0);
    wire[0] = code;
    wire[1] = parameter;
    wire[2] = static_cast<std::uint8_t>(address >> 8);
    wire[3] = static_cast<std::uint8_t>(address);
    wire[4] = static_cast<std::uint8_t>(length >> 8);
    wire[5] = static_cast<std::uint8_t>(length);
    return wire;
}

// A HID GET_REPORT: class request to the interface, device to host (0xA1), request 1, wValue
// 0x0300 for report type feature with report id 0, and 64 bytes asked.
const Setup kFeatureRead{0xA1, 0x01, 0x0300, 0, 64};

// The short items of a report descriptor, each as its prefix byte (size bits
// cleared) and its value.
std::vector<std::pair<std::uint8_t, std::uint32_t>> Items(const Bytes& descriptor) {
    std::vector<std::pair<std::uint8_t, std::uint32_t>> items;
    for (std::size_t at = 0; at < descriptor.size();) {
        const std::uint8_t prefix = descriptor[at];
        // The low two bits of the prefix give the data size, where 3 stands for 4 bytes: prefix
        // 0x06 carries 2 bytes.
        const std::size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        std::uint32_t value = 0;
        // Values are little-endian. at() throws when an item runs past the end, so a truncated
        // descriptor fails the test.
        for (std::size_t i = 0; i < size; ++i) value |= std::uint32_t{descriptor.at(at + 1 + i)} << (8 * i);
        // With the size bits cleared, one tag matches whatever its size: 0x05 and 0x06 both become
        // 0x04.
        items.emplace_back(static_cast<std::uint8_t>(prefix & 0xFC), value);
        at += 1 + size;
    }
    return items;
}

TEST(UsbDescriptorsTest, TheDeviceIsTheVuzuzodAtFullSpeedWithOneConfiguration) {
    // USB device descriptor offsets: 0 bLength, 1 type (1 = device), 7 ep0 packet size, 8
    // idVendor, 10 idProduct, 14 to 16 the manufacturer, product and serial string indexes, 17 the
    // configuration count.
    const Bytes d = usbsim::DeviceDescriptor();
    ASSERT_EQ(d.size(), 18u);
    EXPECT_EQ(d[0], 18);
    EXPECT_EQ(d[1], 1);
    EXPECT_EQ(Le16(d, 8), 0x0483);
    EXPECT_EQ(Le16(d, 10), 0x0000);
    EXPECT_EQ(d[7], 64);  // ep0 packet size
    EXPECT_EQ(d[17], 1);  // gadgetfs takes exactly one configuration
    EXPECT_EQ(d[14], 1);
    EXPECT_EQ(d[15], 2);
    EXPECT_EQ(d[16], 3);
}

TEST(UsbDescriptorsTest, TheConfigurationHoldsOneHidInterfaceWithInterruptEndpointsPolledEveryFrame) {
    const Bytes c = usbsim::ConfigurationDescriptor();
    ASSERT_GE(c.size(), 9u);
    // wTotalLength at offset 2 covers the whole blob: configuration, interface, HID and endpoint
    // descriptors.
    EXPECT_EQ(Le16(c, 2), c.size());
    EXPECT_EQ(c[4], 1);                // one interface
    EXPECT_NE(c[5], 0);                // a configuration value the host can set
    EXPECT_EQ(c[7] & 0x80, 0x80);      // the bit that must be set
    // Walk the descriptors that follow.
    std::vector<Bytes> parts;
    // Each descriptor starts with its own length, so the walk steps by c[at]. The ASSERT_GT stops
    // it at a length of 0 or 1, which would loop forever or misread.
    for (std::size_t at = 9; at < c.size(); at += c[at]) {
        ASSERT_GT(c[at], 1);
        parts.emplace_back(c.begin() + static_cast<long>(at), c.begin() + static_cast<long>(at + c[at]));
    }
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0][1], 4);  // interface
    EXPECT_EQ(parts[0][4], 2);  // two endpoints
    EXPECT_EQ(parts[0][5], 3);  // HID
    // Type 0x21 is the HID descriptor. Byte 6 names the report descriptor (0x22) and bytes 7 and 8
    // give its length, which must match the descriptor the host fetches next.
    EXPECT_EQ(parts[1][1], 0x21);
    EXPECT_EQ(parts[1][6], 0x22);
    EXPECT_EQ(Le16(parts[1], 7), usbsim::HidReportDescriptor().size());
    for (int i : {2, 3}) {
        // Endpoint descriptor (type 5): byte 3 is the transfer type, bytes 4 and 5 the packet
        // size, byte 6 the polling interval in frames.
        EXPECT_EQ(parts[i][1], 5);
        EXPECT_EQ(parts[i][3], 3) << "interrupt";
        EXPECT_EQ(Le16(parts[i], 4), 64);
        EXPECT_EQ(parts[i][6], 1) << "every 1 ms frame";
    }
    EXPECT_EQ(parts[2][2], usbsim::kEndpointIn);
    EXPECT_EQ(parts[3][2], usbsim::kEndpointOut);
    // Bit 7 of an endpoint address is the direction: set for IN, clear for OUT.
    EXPECT_EQ(usbsim::kEndpointIn & 0x80, 0x80);
    EXPECT_EQ(usbsim::kEndpointOut & 0x80, 0);
}

TEST(UsbDescriptorsTest, TheReportsAre64BytesEachWayWithoutReportIds) {
    const auto items = Items(usbsim::HidReportDescriptor());
    ASSERT_FALSE(items.empty());
    // Tag 0x04 is Usage Page; a value from 0xFF00 up is vendor-defined.
    EXPECT_EQ(items.front(), (std::pair<std::uint8_t, std::uint32_t>{0x04, 0xFF00})) << "a vendor-defined usage page";
    std::uint32_t size = 0, count = 0;
    int main = 0;
    for (const auto& [tag, value] : items) {
        // Tags: 0x84 Report ID, 0x74 Report Size, 0x94 Report Count. Size and count are global
        // items, so the latest values apply to each main item after them: size 8 with count 64
        // gives 512 bits, 64 bytes.
        EXPECT_NE(tag, 0x84) << "no report id: the host's report id 0";
        if (tag == 0x74) size = value;
        if (tag == 0x94) count = value;
        if (tag == 0x80 || tag == 0x90 || tag == 0xB0) {  // input, output, feature
            EXPECT_EQ(size * count, 64u * 8) << "main item " << int(tag);
            ++main;
        }
    }
    EXPECT_EQ(main, 3);
}

TEST(UsbDescriptorsTest, StringsAreUtf16InUsEnglishOnly) {
    const usbsim::UsbStrings strings;
    // String index 0 is the language list: length 4, type 3, then LANGID 0x0409 low byte first.
    EXPECT_EQ(usbsim::StringDescriptor(strings, 0, 0), (Bytes{4, 3, 0x09, 0x04}));
    const auto product = usbsim::StringDescriptor(strings, 2, 0x0409);
    ASSERT_TRUE(product);
    // UTF-16LE puts a 0 byte after each ASCII character: 2 + 7 × 2 = 16 bytes.
    EXPECT_EQ(*product, (Bytes{16, 3, 'V', 0, 'U', 0, 'Z', 0, 'U', 0, 'Z', 0, 'O', 0, 'D', 0}));
    EXPECT_FALSE(usbsim::StringDescriptor(strings, 4, 0x0409));
    EXPECT_FALSE(usbsim::StringDescriptor(strings, 2, 0x0407));
    usbsim::UsbStrings odd;
    odd.serial = std::string(200, 'x');
    // 200 characters would need 402 bytes. Cut to 126 characters, 2 + 252 = 254 is the largest
    // even length that fits the one-byte bLength.
    EXPECT_EQ(usbsim::StringDescriptor(odd, 3, 0x0409)->size(), 254u) << "a descriptor's length fits its byte";
}

TEST(UsbDescriptorsTest, GadgetfsTakesTagZeroTheFullSpeedConfigurationAndTheDevice) {
    // The layout under test: a four-byte tag of 0, the full-speed configuration, then the 18-byte
    // device descriptor, with no high-speed configuration between them.
    const Bytes setup = usbsim::GadgetfsDeviceSetup();
    const Bytes config = usbsim::ConfigurationDescriptor();
    const Bytes device = usbsim::DeviceDescriptor();
    ASSERT_EQ(setup.size(), 4 + config.size() + device.size()) << "no high-speed configuration";
    EXPECT_EQ(Bytes(setup.begin(), setup.begin() + 4), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(Bytes(setup.begin() + 4, setup.begin() + 4 + static_cast<long>(config.size())), config);
    EXPECT_EQ(Bytes(setup.end() - 18, setup.end()), device);
    const Bytes endpoint = usbsim::GadgetfsEndpointSetup(usbsim::kEndpointOut);
    // Tag 1, then the seven-byte endpoint descriptor: type 5, the address, interrupt, 64 bytes,
    // polled every frame.
    EXPECT_EQ(endpoint, (Bytes{1, 0, 0, 0, 7, 5, usbsim::kEndpointOut, 3, 64, 0, 1}));
}

class UsbVuzuzodTest : public ::testing::Test {
protected:
    // Each call builds a fresh gadget over the same model_ with that call's faults. The model's
    // recorded reports and violations outlive the gadget.
    UsbVuzuzod& usb(const UsbFaults& faults = {}) {
        usb_ = std::make_unique<UsbVuzuzod>(model_, usbsim::UsbStrings{}, faults);
        return *usb_;
    }
    // Needs usb() first, since usb_ starts out null.
    Bytes featureRead() {
        const ControlAnswer answer = usb_->answer(kFeatureRead);
        EXPECT_EQ(answer.kind, ControlAnswer::Send);
        return answer.data;
    }
    // Hands the bytes over as one OUT endpoint transfer and returns what takeOutReport reports.
    bool send(const Bytes& wire) { return usb_->takeOutReport(wire.data(), wire.size()); }

    Vuzuzod model_;
    std::unique_ptr<UsbVuzuzod> usb_;
};

TEST_F(UsbVuzuzodTest, EachControlRequestGetsItsAnswer) {
    struct Case {
        const char* what;
        usbsim::Setup setup;
        ControlAnswer::Kind kind;
        std::size_t bytes;
    };
    // An answer is cut to wLength: the report descriptor with wLength 9 sends 9 bytes, and with
    // 255 it sends all of itself. A device qualifier stalls because the device runs at full speed
    // only. Configuration 2 stalls where 1 and 0 are acked. A feature read with report id 1 stalls
    // because the reports carry no id.
    const std::size_t reportLength = usbsim::HidReportDescriptor().size();
    const Case cases[] = {
        {"report descriptor", {0x81, 6, 0x2200, 0, 255}, ControlAnswer::Send, reportLength},
        {"report descriptor cut to wLength", {0x81, 6, 0x2200, 0, 9}, ControlAnswer::Send, 9},
        {"HID descriptor", {0x81, 6, 0x2100, 0, 9}, ControlAnswer::Send, 9},
        {"report descriptor of another interface", {0x81, 6, 0x2200, 1, 255}, ControlAnswer::Stall, 0},
        {"device descriptor", {0x80, 6, 0x0100, 0, 18}, ControlAnswer::Send, 18},
        {"configuration", {0x80, 6, 0x0200, 0, 9}, ControlAnswer::Send, 9},
        {"product string", {0x80, 6, 0x0302, 0x0409, 255}, ControlAnswer::Send, 16},
        {"string that is not there", {0x80, 6, 0x0309, 0x0409, 255}, ControlAnswer::Stall, 0},
        {"device qualifier (full speed only)", {0x80, 6, 0x0600, 0, 10}, ControlAnswer::Stall, 0},
        {"SET_CONFIGURATION 1", {0x00, 9, 1, 0, 0}, ControlAnswer::Ack, 0},
        {"SET_CONFIGURATION 0", {0x00, 9, 0, 0, 0}, ControlAnswer::Ack, 0},
        {"SET_CONFIGURATION 2", {0x00, 9, 2, 0, 0}, ControlAnswer::Stall, 0},
        {"SET_IDLE", {0x21, 10, 0, 0, 0}, ControlAnswer::Ack, 0},
        {"GET_IDLE", {0xA1, 2, 0, 0, 1}, ControlAnswer::Send, 1},
        {"GET_PROTOCOL (no boot protocol)", {0xA1, 3, 0, 0, 1}, ControlAnswer::Stall, 0},
        {"GET_REPORT input", {0xA1, 1, 0x0100, 0, 64}, ControlAnswer::Send, 64},
        {"GET_REPORT output", {0xA1, 1, 0x0200, 0, 64}, ControlAnswer::Stall, 0},
        {"GET_REPORT feature with a report id", {0xA1, 1, 0x0301, 0, 64}, ControlAnswer::Stall, 0},
        {"vendor request", {0xC0, 1, 0, 0, 8}, ControlAnswer::Stall, 0},
    };
    usb();
    for (const Case& c : cases) {
        const ControlAnswer answer = usb_->answer(c.setup);
        EXPECT_EQ(answer.kind, c.kind) << c.what;
        EXPECT_EQ(answer.data.size(), c.bytes) << c.what;
    }
    EXPECT_EQ(model_.featureReadCount(), 0) << "no request but GET_REPORT feature reaches the device";
}

TEST_F(UsbVuzuzodTest, ReportsWithoutTheirIdReachTheDeviceAsTheHidSeamSendsThem) {
    usb();
    ASSERT_TRUE(send(Wire(Vuzuzod::kCmdGetStatus)));
    // The reply to CMD_GET_STATUS is fetched as a feature report.
    const Bytes status = featureRead();
    ASSERT_EQ(status.size(), 64u);
    EXPECT_EQ(status[3], Vuzuzod::kModeUserData) << "status byte 4, one place down without the report id";
    ASSERT_EQ(model_.reports().size(), 1u);
    // The gadget puts report id 0 before each OUT report, so the model gets 65 bytes with the
    // command at index 1.
    EXPECT_EQ(model_.reports()[0][0], 0) << "report id 0";
    EXPECT_EQ(model_.reports()[0][1], Vuzuzod::kCmdGetStatus);
    EXPECT_TRUE(model_.violations().empty());

    // A write and its readback through both paths: OUT endpoint and SET_REPORT.
    ASSERT_TRUE(send(Wire(Vuzuzod::kCmdSetPage, 128)));
    ASSERT_TRUE(send(Wire(Vuzuzod::kCmdWrite, 2, 0x4000, 3)));
    Bytes data(64, 0);
    // The data starts at wire byte 1, which becomes byte 2 once the id is put in front.
    data[1] = 0x11, data[2] = 0x22, data[3] = 0x33;
    const usbsim::Setup setReport{0x21, 9, 0x0200, 0, 64};
    EXPECT_EQ(usb_->takeControlData(setReport, data).kind, ControlAnswer::Ack);
    EXPECT_EQ(model_.peek(0x4000, 3), (std::vector<std::uint8_t>{0x11, 0x22, 0x33}));
    ASSERT_TRUE(send(Wire(Vuzuzod::kCmdRead, 2, 0x4000, 3)));
    const Bytes reply = featureRead();
    EXPECT_EQ(Bytes(reply.begin() + 1, reply.begin() + 4), (Bytes{0x11, 0x22, 0x33})) << "data from byte 2 of the report";
    EXPECT_TRUE(model_.violations().empty());

    // A feature SET_REPORT is taken (gadgetfs cannot refuse data it has) but reaches nothing.
    EXPECT_EQ(usb_->takeControlData({0x21, 9, 0x0300, 0, 64}, data).kind, ControlAnswer::Ack);
    // Five reports: GET_STATUS, SET_PAGE, WRITE, the data through SET_REPORT output, and READ. The
    // feature SET_REPORT is not among them.
    EXPECT_EQ(model_.reportCount(), 5u);
}

// The gadget waits for a report still on its way only when a feature read
// has nothing to answer: a status asked, and every reply of a CMD_READ
// until its last, need no wait.
TEST_F(UsbVuzuzodTest, AReplyIsPendingFromTheCommandThatAsksItUntilItsLastFeatureRead) {
    usb();
    EXPECT_FALSE(model_.replyPending()) << "a new device has nothing to answer";
    ASSERT_TRUE(send(Wire(Vuzuzod::kCmdGetStatus)));
    EXPECT_TRUE(model_.replyPending());
    featureRead();
    EXPECT_FALSE(model_.replyPending());
    // At 63 data bytes per reply, 100 bytes need two feature reads: 63, then 37.
    ASSERT_TRUE(send(Wire(Vuzuzod::kCmdRead, 2, 0, 100)));  // two replies: 63 bytes, then 37
    EXPECT_TRUE(model_.replyPending());
    featureRead();
    EXPECT_TRUE(model_.replyPending()) << "the second reply is still to come";
    featureRead();
    EXPECT_FALSE(model_.replyPending());
    ASSERT_TRUE(send(Wire(Vuzuzod::kCmdSetPage, 128)));
    ASSERT_TRUE(send(Wire(Vuzuzod::kCmdWrite, 2, 0x4000, 3)));
    EXPECT_FALSE(model_.replyPending()) << "a CMD_WRITE waits for its data, not for a read";
    EXPECT_EQ(model_.violations(), std::vector<std::string>{});
}

TEST_F(UsbVuzuzodTest, AShortTransferReachesTheDeviceShortAndIsRecorded) {
    usb();
    // Ten bytes arrive. With the id put in front the model counts 11, and two violations are
    // recorded, of which only the first is checked.
    const Bytes shortReport(10, 0);
    ASSERT_TRUE(usb_->takeOutReport(shortReport.data(), shortReport.size()));
    ASSERT_EQ(model_.violations().size(), 2u);
    EXPECT_EQ(model_.violations()[0], "output report of 11 bytes");
}

TEST_F(UsbVuzuzodTest, StalledFeatureReadsAreTheChosenOnes) {
    UsbFaults faults;
    // Feature reads are counted from 0, so the second and fourth stall. featureReadCount counts
    // the stalled reads too, giving 5.
    faults.stalledFeatureReads = {1, 3};
    usb(faults);
    std::vector<ControlAnswer::Kind> kinds;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(send(Wire(Vuzuzod::kCmdGetStatus)));
        kinds.push_back(usb_->answer(kFeatureRead).kind);
    }
    using K = ControlAnswer::Kind;
    EXPECT_EQ(kinds, (std::vector<K>{K::Send, K::Stall, K::Send, K::Stall, K::Send}));
    EXPECT_EQ(model_.featureReadCount(), 5);
}

TEST_F(UsbVuzuzodTest, TheDeviceGoesAwayOnceBeforeItsReportAndTheOutEndpointStallsOnce) {
    struct Case {
        const char* what;
        int unplugAt, stallAt, stallMs;
        std::vector<int> unplugBefore;  // per report index: 1 when the device goes away before it
        std::vector<int> stallBefore;
    };
    // stallBefore holds -1 for a stall for good (stallMs 0), otherwise its milliseconds. Each
    // fault appears only before the chosen report index, and only once.
    const Case cases[] = {
        {"unplug at 0", 0, -1, 0, {1, 0, 0, 0}, {0, 0, 0, 0}},
        {"unplug at 2", 2, -1, 0, {0, 0, 1, 0}, {0, 0, 0, 0}},
        {"stall for good at 1", -1, 1, 0, {0, 0, 0, 0}, {0, -1, 0, 0}},
        {"stall 700 ms at 3", -1, 3, 700, {0, 0, 0, 0}, {0, 0, 0, 700}},
        {"no faults", -1, -1, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Vuzuzod model;
        UsbFaults faults;
        faults.unplugAtReport = c.unplugAt;
        faults.stallOutAtReport = c.stallAt;
        faults.stallOutMs = c.stallMs;
        UsbVuzuzod usb(model, {}, faults);
        const Bytes report = Wire(Vuzuzod::kCmdSetPage, 1);
        for (std::size_t i = 0; i < c.unplugBefore.size(); ++i) {
            EXPECT_EQ(usb.unplugBeforeNextReport() ? 1 : 0, c.unplugBefore[i]) << c.what << ", report " << i;
            EXPECT_EQ(usb.outStallBeforeNextReport(), c.stallBefore[i]) << c.what << ", report " << i;
            ASSERT_TRUE(usb.takeOutReport(report.data(), report.size()));
        }
        // Four reports reach the model in every case: the faults show only through the two query
        // methods.
        EXPECT_EQ(model.reportCount(), c.unplugBefore.size()) << c.what << ": the device itself refuses nothing";
    }
}

TEST_F(UsbVuzuzodTest, ASlowModeSwitchShowsTheOldModeForTheChosenStatusReplies) {
    UsbFaults faults;
    // With 2, the first two status replies after CMD_SET_MODE still show user-data mode and the
    // third shows upgrade mode.
    faults.slowModeSwitchReads = 2;
    usb(faults);
    ASSERT_TRUE(send(Wire(Vuzuzod::kCmdSetMode)));
    std::vector<int> modes;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(send(Wire(Vuzuzod::kCmdGetStatus)));
        // Index 3 holds the mode, status byte 4 one place down without the report id.
        modes.push_back(featureRead()[3]);
    }
    EXPECT_EQ(modes, (std::vector<int>{Vuzuzod::kModeUserData, Vuzuzod::kModeUserData, Vuzuzod::kModeUpgrade}));
}

TEST(UsbInputReportTest, AnInputReportGoesOutAs64BytesWithoutItsId) {
    Vuzuzod model;
    model.sendInputReport(5, "HELLO");
    const auto report = model.takeInputReport();
    ASSERT_TRUE(report);
    // Byte 0 is the position, bytes 1 to 5 hold "HELLO", and the remaining 64 − 1 − 5 = 58 bytes
    // are zero.
    const Bytes wire = UsbVuzuzod::InputReportOnWire(*report);
    ASSERT_EQ(wire.size(), 64u);
    EXPECT_EQ(wire[0], 5);
    EXPECT_EQ(std::string(wire.begin() + 1, wire.begin() + 6), "HELLO");
    EXPECT_EQ(std::count(wire.begin() + 6, wire.end(), 0), 58);
}

}  // namespace
