// What the upgrade makes of each kind of HEX file: the image downloaded,
// the version and language shown, the warning for data past the page, and
// every file refused as invalid before anything reaches the device.
#include <gtest/gtest.h>

#include "tests/firmware/firmware_fixture.h"

namespace vztest {
namespace {

using Bytes = std::map<std::uint16_t, std::vector<std::uint8_t>>;

struct AcceptedCase {
    const char* file;
    const char* version;  // as the confirmation shows it, language included
    bool pastPage;
    Bytes image;
};

class HexFileTest : public FirmwareTest {
protected:
    // Runs the job on a file that must be accepted and confirms the download.
    void ExpectAccepted(const std::string& path, const AcceptedCase& c) {
        std::string confirmation = std::string("Loaded Software - VER:") + c.version;
        // The file's own warning first, then the remark for the download.
        if (c.pastPage) ui.expectBox(kPastPage);
        ui.expectBox(kRemark);
        ui.expectBox(confirmation, plat::kAnswerOk);
        ui.expectBox(kReplug);
        RunUpgrade(path);
        std::size_t confirmIndex = c.pastPage ? 2 : 1;
        ASSERT_EQ(ui.boxes().size(), confirmIndex + 2);
        if (c.pastPage) ExpectBox(0, kPastPage, "Warning", plat::kBoxIconExclamation, dlg);
        ExpectBox(confirmIndex - 1, kRemark, "IMPORTANT REMARK!", plat::kBoxOk, dlg);
        ExpectBox(confirmIndex, confirmation, "Upgrade Software", kConfirmFlags, dlg);
        std::string version(c.version);
        EXPECT_EQ(VersionTexts(), std::vector<std::string>{"Software Version : " + version.substr(0, version.find(' '))});
        ExpectDownloaded(ImageWith(c.image));
    }
    // where: the second line of the refusal, which says where the file is wrong.
    void ExpectRefused(const std::string& path, const std::string& where) {
        const std::string refusal = std::string(kInvalidHex) + "\n" + where;
        // Refused before the remark about the download: no download follows.
        ui.expectBox(refusal);
        RunUpgrade(path);
        ASSERT_EQ(ui.boxes().size(), 1u);
        ExpectBox(0, refusal, "Error", 0x30, dlg);
        EXPECT_TRUE(VersionTexts().empty());
        EXPECT_TRUE(device->reports().empty());
    }
};

TEST_F(HexFileTest, AcceptedFilesGiveTheirImage) {
    const AcceptedCase cases[] = {
        {"version_german.hex", "3.1 GERMAN", false, {{0, {0x01, 0x02}}, {0x7FFE, {0x02, 0x31}}}},
        // The high 4 bits of the language byte are not part of the index.
        {"language_high_bits.hex", "1.2 CATALONIAN", false, {{0x7FFE, {0x16, 0x12}}}},
        {"lower_case.hex", "10.0 DUTCH", false, {{0x10, {0xDE, 0xAD, 0xBE, 0xEF}}, {0x7FFE, {0x01, 0xA0}}}},
        // The last record ends exactly at the end of the page.
        {"ends_at_8000.hex", "2.5 FRENCH", false,
         {{0x7FF0, {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x04, 0x25}}}},
        // Half of the record lies past the page: dropped with a warning, and
        // the parse ends there, before a line that is no record at all.
        {"past_8000.hex", "4.2 ITALIAN", true, {{0x7FF8, {0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0x05, 0x42}}}},
        // An extended address record between data records moves nothing.
        {"extended_address.hex", "3.1 GERMAN", false,
         {{0, {0x01, 0x02, 0x03, 0x04}}, {4, {0x05, 0x06, 0x07, 0x08}}, {0x7FFE, {0x02, 0x31}}}},
        // The end record's checksum is not looked at.
        {"bad_end_checksum.hex", "3.1 GERMAN", false, {{0, {0x12}}, {0x7FFE, {0x02, 0x31}}}},
        // Nothing after the end record is read: a blank line, then no record.
        {"blank_after_end.hex", "3.1 GERMAN", false, {{0, {0x12}}, {0x7FFE, {0x02, 0x31}}}},
    };
    for (const AcceptedCase& c : cases) {
        SCOPED_TRACE(c.file);
        Restart();
        OpenLinked(sim::Vuzuzod::kModeUpgrade);
        ExpectAccepted(DataFile(c.file), c);
    }
}

TEST_F(HexFileTest, InvalidFilesAreRefusedBeforeTheDevice) {
    const std::pair<const char*, const char*> files[] = {
        {"bad_data_checksum.hex", "Line 1."},
        {"no_end_record.hex", "The file ends without its end record."},  // every data record sound
        {"blank_before_end.hex", "Line 2."},
        // A record shorter than its count, after a full one whose bytes and
        // checksum are still in the line buffer.
        {"short_data.hex", "Line 2."},
        {"missing_checksum.hex", "Line 2."},
        // scanf would read these as 1, 0x1E and 0xFE and the checksums would match.
        {"sign_in_data.hex", "Line 1."},
        {"space_in_data.hex", "Line 1."},
        {"sign_in_checksum.hex", "Line 1."},
        // The header reads as count 0, address 0, type 0, but the line ends
        // before its checksum; the buffer still holds a fitting "00" there.
        {"spaced_header.hex", "Line 2."},
    };
    for (const auto& [file, where] : files) {
        SCOPED_TRACE(file);
        Restart();
        OpenLinked(sim::Vuzuzod::kModeUpgrade);
        ExpectRefused(DataFile(file), where);
    }
}

// A stray or cut file that never sets the image's name bytes would leave a
// device without firmware; one byte of the two is enough to be taken.
TEST_F(HexFileTest, FileThatDoesNotNameItselfIsRefused) {
    const struct {
        const char* what;
        std::vector<std::string> lines;
        const char* confirmation;  // null: refused
    } cases[] = {
        {"one byte at 0", {HexRecord(0, 0, {0x12}), kEndRecord}, nullptr},
        {"up to the last two bytes", {HexRecord(0, 0x7FF0, std::vector<std::uint8_t>(14, 0x55)), kEndRecord},
         nullptr},
        // The reading stops at a record past the page, before the name bytes
        // that follow it: refused with its reason alone, never after the
        // warning that data past the page will be ignored.
        {"a record past the page first", {HexRecord(0, 0x9000, {0x12}), HexRecord(0, 0x7FFE, {0x02, 0x31}), kEndRecord},
         nullptr},
        {"the version byte alone", {HexRecord(0, 0x7FFF, {0x31}), kEndRecord}, "Loaded Software - VER:3.1 UNKNOWN"},
        {"the language byte alone", {HexRecord(0, 0x7FFE, {0x02}), kEndRecord}, "Loaded Software - VER:15.15 GERMAN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        OpenLinked(sim::Vuzuzod::kModeUpgrade);
        std::string path = WriteHexFile("file.hex", c.lines);
        if (c.confirmation) {
            ui.expectBox(kRemark);
            ui.expectBox(c.confirmation, plat::kAnswerCancel);
            RunUpgrade(path);
            EXPECT_EQ(ui.boxes().size(), 2u);
            continue;
        }
        const std::string refusal = "The file " + path +
                                    " is not VUZUZOD firmware: it sets neither its version nor its language byte "
                                    "(addresses 7FFE-7FFF).\nNothing was sent.";
        ui.expectBox(refusal);
        RunUpgrade(path);
        ASSERT_EQ(ui.boxes().size(), 1u);
        ExpectBox(0, refusal, "Error", 0x30, dlg);
        EXPECT_TRUE(device->reports().empty());
        EXPECT_TRUE(VersionTexts().empty());
    }
}

// A line is read 998 characters at a time, and each piece counts as a line
// of its own.
TEST_F(HexFileTest, LongLineIsReadInPieces) {
    const std::string data = HexRecord(0, 0, {0x12});
    const std::string name = HexRecord(0, 0x7FFE, {0x02, 0x31});
    const std::string address = HexRecord(4, 0, {0x00, 0x00});
    const std::string padding(998 - address.size(), 'x');
    struct {
        const char* what;
        std::string line;
        bool accepted;
    } cases[] = {
        {"end record in the second piece", address + padding + kEndRecord, true},
        {"second piece starts before the end record", address + padding + "x" + kEndRecord, false},
        {"second piece starts inside the end record", address + padding.substr(1) + kEndRecord, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        OpenLinked(sim::Vuzuzod::kModeUpgrade);
        std::string path = WriteHexFile("long.hex", {data, name, c.line});
        if (c.accepted)
            ExpectAccepted(path, {"", "3.1 GERMAN", false, {{0, {0x12}}, {0x7FFE, {0x02, 0x31}}}});
        else
            ExpectRefused(path, "Line 3.");
    }
}

}  // namespace
}  // namespace vztest
