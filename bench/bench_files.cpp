/*
 * Builds bench input files in a temporary folder of its own: Intel HEX firmware images, database
 * text files of hex-coded ten-byte records, and user point files. A Files object makes its folder
 * when constructed and removes it with all contents when destroyed. Each generator writes into
 * that folder and returns the file's path. The bytes come from fixed formulas of address or index,
 * so the same request gives the same content.
 */
#include "bench/bench_files.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <fstream>

namespace bench {

unsigned char FirmwareByte(int address) {
    // The last two bytes of the 32 KiB image carry the language and version. Every other byte
    // follows the formula: address 0x0102 gives 258*31+1 = 7999, kept as 7999 mod 256 = 0x3F.
    if (address == 0x7FFE) return kFirmwareLanguageByte;
    if (address == 0x7FFF) return kFirmwareVersionByte;
    return static_cast<unsigned char>(address * 31 + (address >> 8));
}

namespace {

std::string HexLine(int address, int count) {
    char text[80];
    // The sum covers the count, both address bytes and each data byte. The line ends with its
    // two's complement, so the whole record sums to 0 mod 256. For 16 bytes at 0x7FF0 it starts at
    // 16+0x7F+0xF0 = 383.
    unsigned sum = static_cast<unsigned>(count + (address >> 8) + (address & 0xFF));
    int n = std::snprintf(text, sizeof text, ":%02X%04X00", count, address);
    std::string line(text, static_cast<std::size_t>(n));
    for (int i = 0; i < count; ++i) {
        unsigned char byte = FirmwareByte(address + i);
        sum += byte;
        std::snprintf(text, sizeof text, "%02X", byte);
        line += text;
    }
    std::snprintf(text, sizeof text, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + text;
}

std::string RecordHex(const unsigned char (&record)[10]) {
    char text[24];
    // Each call writes two digits and a terminator that the next call overwrites. The last
    // terminator lands at offset 20, inside the 24 bytes.
    for (int i = 0; i < 10; ++i) std::snprintf(text + 2 * i, 3, "%02X", record[i]);
    return std::string(text, 20);
}

}  // namespace

std::string PointLine(int i) {
    unsigned char record[10];
    // Latitude and longitude as big-endian floats in arc seconds, then the attributes.
    float latitude = static_cast<float>((i % 160 - 80) * 3600 + i);
    float longitude = static_cast<float>((i % 340 - 170) * 3600 + i);
    std::uint32_t bits[2];
    static_assert(sizeof(float) == 4);
    std::memcpy(&bits[0], &latitude, 4);
    std::memcpy(&bits[1], &longitude, 4);
    for (int k = 0; k < 2; ++k)
        for (int b = 0; b < 4; ++b) record[4 * k + b] = static_cast<unsigned char>(bits[k] >> (24 - 8 * b));
    record[8] = static_cast<unsigned char>(1 + i % 3);
    record[9] = static_cast<unsigned char>(0x30 + i % 40);
    return RecordHex(record);
}

Files::Files() {
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // A fresh steady clock count names the folder.
    folder_ = std::filesystem::temp_directory_path() / ("vuzuzod_bench_" + std::to_string(stamp));
    std::filesystem::create_directories(folder_);
}

Files::~Files() {
    // With the error_code overload a failed removal is reported there instead of thrown from the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string Files::write(const std::string& name, const std::string& content) {
    std::filesystem::path path = folder_ / name;
    std::ofstream out(path, std::ios::binary);
    out << content;
    return path.string();
}

std::string Files::freshName(const std::string& stem) {
    // The counter rises with each call; no file is created.
    return (folder_ / (stem + "_" + std::to_string(++serial_))).string();
}

std::string Files::hex(int bytes) {
    std::string content;
    for (int address = 0; address < bytes; address += 16) content += HexLine(address, 16);
    // The image names itself even when only part of it is given.
    if (bytes < 0x8000) content += HexLine(0x7FF0, 16);
    content += ":00000001FF\n";
    return write("firmware_" + std::to_string(bytes) + ".hex", content);
}

std::string Files::database(int records) {
    std::string content = std::string(kDatabaseHeader) + "\n";
    // Each record takes 21 bytes: 20 hex digits and a newline.
    content.reserve(static_cast<std::size_t>(records) * 21 + 32);
    for (int i = 0; i < records; ++i) {
        unsigned char record[10];
        // Latitudes rise through the file, as the database's bands expect.
        auto u = static_cast<std::uint32_t>(i);
        // first rises with i in proportion to records. With 4 records it is 0, 16383, 32767,
        // 49151. With zero records the loop never runs, so nothing is divided.
        std::uint16_t first = static_cast<std::uint16_t>(u * 65535u / static_cast<std::uint32_t>(records));
        record[0] = static_cast<unsigned char>(first >> 8);
        record[1] = static_cast<unsigned char>(first);
        for (int k = 2; k < 10; ++k) record[k] = static_cast<unsigned char>(u * 7 + static_cast<unsigned>(k) * 13);
        content += RecordHex(record) + "\n";
    }
    return write("database_" + std::to_string(records) + ".txt", content);
}

std::string Files::points(int count) {
    std::string content;
    for (int i = 0; i < count; ++i) content += PointLine(i) + "\n";
    return write("points_" + std::to_string(count) + ".txt", content);
}

}  // namespace bench
