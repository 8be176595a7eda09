// The device's point database as the job builds it: seven sectors of
// 32 KB, each headed by the version stamp, a band byte and its record count,
// and sent to pages 1 to 7.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/point_record.h"

namespace vz {

constexpr int kSectorCount = 7;
constexpr std::uint32_t kSectorSize = 32768;
constexpr std::uint32_t kSectorHeadSize = 8;
constexpr std::uint32_t kRecordsPerSector = (kSectorSize - kSectorHeadSize) / kPointRecordSize;  // 3276
constexpr std::uint32_t kMaxSystemRecords = kRecordsPerSector * kSectorCount;                    // 22932

constexpr std::uint32_t kSectorVersionOffset = 0;
constexpr std::uint32_t kSectorBandOffset = 5;
constexpr std::uint32_t kSectorCountOffset = 6;

struct DatabaseHeader;  // database_file.h

struct SystemDatabase {
    std::uint8_t sectors[kSectorCount][kSectorSize];
    std::uint32_t db_ver;
    // Packing state: the sector taking the next record, the byte offset of
    // that record in the sector's record area, and the sector's count so far.
    int iSector;
    std::uint32_t pIndex;
    std::uint16_t nRecords;
};

// Reads every record after the header into the value-initialised db and
// finishes its sectors: the seven sectors as the device receives them.
// False when a record is bad or the file holds more records than the
// device; a bad MDB record and too many records have been reported.
bool PackSystemDatabase(std::FILE* file, const DatabaseHeader& header, SystemDatabase* db);

// False, with nothing written, once all seven sectors are full.
bool AppendRecord(SystemDatabase* db, const PointRecord& record, std::uint16_t Lat);
void FinishSystemDatabase(SystemDatabase* db);
// False when a sector could not be sent (which has been said, with what the
// device needs now), or when the program asked the job to stop.
bool DownloadSystemDatabase(const SystemDatabase& db);

}  // namespace vz
