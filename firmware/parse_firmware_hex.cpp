#include "firmware/parse_firmware_hex.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/text_file.h"

namespace vz {

namespace {

constexpr std::uint8_t kRecordData = 0;
constexpr std::uint8_t kRecordEnd = 1;
// The colon, two digits of count, four of address and two of type.
constexpr std::size_t kDataStart = 9;

struct RecordHeader {
    std::uint8_t count;
    std::uint16_t address;
    std::uint8_t type;
};

bool ReadRecordHeader(const char* lineBuf, RecordHeader* header) {
    unsigned int count = 0, address = 0, type = 0;
    if (std::sscanf(lineBuf, ":%02x%04x%02x", &count, &address, &type) != 3) return false;
    // A sign before a field makes scanf wrap the value around; keep the field's own width.
    header->count = static_cast<std::uint8_t>(count);
    header->address = static_cast<std::uint16_t>(address);
    header->type = static_cast<std::uint8_t>(type);
    return true;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Exactly two hexadecimal digits at pos. Anything else, the line's end
// included, is no byte: a short or damaged record must not pass on bytes
// left in the buffer by an earlier line, nor on what scanf would make of
// a sign, a space or a "0x".
bool ReadHexByte(const char* lineBuf, std::size_t lineLength, std::size_t pos, std::uint8_t* value) {
    if (pos + 2 > lineLength) return false;
    int high = HexDigitValue(lineBuf[pos]);
    int low = HexDigitValue(lineBuf[pos + 1]);
    if (high < 0 || low < 0) return false;
    *value = static_cast<std::uint8_t>(high << 4 | low);
    return true;
}

void StoreImageByte(FirmwareImage& image, std::uint16_t offset, std::uint8_t value, HexFileReport* report) {
    if (offset >= kFirmwareImageSize) return;
    image.bytes[offset] = value;
    if (offset == kLanguageOffset || offset == kVersionOffset) report->namesItself = true;
}

// Stores the bytes of a data record and checks its checksum. The address
// wraps at 16 bits; bytes beyond the image are dropped.
bool StoreDataRecord(const char* lineBuf, const RecordHeader& header, FirmwareImage& image, HexFileReport* report) {
    std::size_t lineLength = std::strlen(lineBuf);
    std::uint8_t sum = static_cast<std::uint8_t>(header.count + (header.address >> 8) + (header.address & 0xFF) +
                                                 header.type);
    std::size_t pos = kDataStart;
    for (std::uint8_t i = 0; i < header.count; ++i, pos += 2) {
        std::uint8_t value = 0;
        if (!ReadHexByte(lineBuf, lineLength, pos, &value)) return false;
        StoreImageByte(image, static_cast<std::uint16_t>(header.address + i), value, report);
        sum = static_cast<std::uint8_t>(sum + value);
    }
    std::uint8_t checksum = 0;
    if (!ReadHexByte(lineBuf, lineLength, pos, &checksum)) return false;
    return static_cast<std::uint8_t>(256 - sum) == checksum;
}

bool ReachesPastImage(const RecordHeader& header) {
    return static_cast<std::uint16_t>(header.address + header.count) > kFirmwareImageSize;
}

}  // namespace

bool ParseFirmwareHex(std::FILE* file, FirmwareImage& image, HexFileReport* report) {
    char lineBuf[kLineBufSize];
    TextLineCount lines;
    *report = HexFileReport{};
    while (ReadTextLine(file, lineBuf)) {
        CountTextLine(&lines, lineBuf);
        report->badLine = lines.line;
        RecordHeader header;
        if (!ReadRecordHeader(lineBuf, &header)) return false;
        if (header.type == kRecordEnd) return true;
        // The firmware page is addressed with 16 bits alone: address records change nothing.
        if (header.type != kRecordData) continue;
        if (!StoreDataRecord(lineBuf, header, image, report)) return false;
        if (ReachesPastImage(header)) {
            // What the file holds past the page is not firmware for it; the image stands as it is.
            report->pastImage = true;
            return true;
        }
    }
    report->badLine = 0;
    return false;
}

}  // namespace vz
