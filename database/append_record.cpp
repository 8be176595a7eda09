#include <cstring>

#include "database/system_database.h"

namespace vz {

namespace {

// The device takes every stamp and count most significant byte first.
void WriteSectorHead(std::uint8_t* sector, std::uint32_t db_ver, std::uint16_t nRecords) {
    sector[kSectorVersionOffset] = static_cast<std::uint8_t>(db_ver >> 24);
    sector[kSectorVersionOffset + 1] = static_cast<std::uint8_t>(db_ver >> 16);
    sector[kSectorVersionOffset + 2] = static_cast<std::uint8_t>(db_ver >> 8);
    sector[kSectorVersionOffset + 3] = static_cast<std::uint8_t>(db_ver);
    sector[kSectorCountOffset] = static_cast<std::uint8_t>(nRecords >> 8);
    sector[kSectorCountOffset + 1] = static_cast<std::uint8_t>(nRecords);
}

}  // namespace

bool AppendRecord(SystemDatabase* db, const PointRecord& record, std::uint16_t Lat) {
    // A file with more records than the device holds is refused by the job;
    // nothing may land beyond the seventh sector meanwhile.
    if (db->iSector >= kSectorCount) return false;
    std::uint8_t* sector = db->sectors[db->iSector];
    std::memcpy(sector + kSectorHeadSize + db->pIndex, record.bytes, kPointRecordSize);
    db->pIndex += kPointRecordSize;
    ++db->nRecords;
    // Lat is 16 bits, so the band is 0 to 6: always a bit of the byte.
    sector[kSectorBandOffset] = static_cast<std::uint8_t>(sector[kSectorBandOffset] | 1u << (Lat / 10000));
    if (db->pIndex >= kRecordsPerSector * kPointRecordSize) {
        WriteSectorHead(sector, db->db_ver, db->nRecords);
        db->nRecords = 0;
        db->pIndex = 0;
        ++db->iSector;
    }
    return true;
}

void FinishSystemDatabase(SystemDatabase* db) {
    // The current sector carries the stamp even without a record, so the
    // device sees the new version also in an empty database.
    if (db->iSector >= kSectorCount) return;
    WriteSectorHead(db->sectors[db->iSector], db->db_ver, db->nRecords);
}

}  // namespace vz
