// The files the benchmark feeds the jobs: the largest of each kind that the
// device takes, written into a folder of their own.
#pragma once

#include <filesystem>
#include <string>

namespace bench {

inline constexpr int kUserPoints = 819;
inline constexpr int kDatabaseRecords = 22932;
// The stamp of the text-form database header, and what the job shows of it.
inline constexpr const char* kDatabaseHeader = "00112233081231235959";
inline constexpr const char* kDatabaseVersionText = "System Data Version : 31/12/2008 - 23:59:59";
// Version 3.1, the first language.
inline constexpr unsigned char kFirmwareVersionByte = 0x31;
inline constexpr unsigned char kFirmwareLanguageByte = 0x00;

class Files {
public:
    Files();
    ~Files();
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;

    // 32 KB in 16-byte data records, then the end record.
    std::string hex(int bytes = 0x8000);
    // A text-form database of that many records.
    std::string database(int records = kDatabaseRecords);
    // A user point file of that many points.
    std::string points(int count = kUserPoints);
    // A name in the folder that no file has yet.
    std::string freshName(const std::string& stem);
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::string write(const std::string& name, const std::string& content);
    std::filesystem::path folder_;
    int serial_ = 0;
};

// The bytes of the firmware image that hex() describes, and the user point
// area that points() fills.
unsigned char FirmwareByte(int address);
std::string PointLine(int i);

}  // namespace bench
