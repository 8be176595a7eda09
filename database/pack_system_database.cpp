#include "database/system_database.h"

#include <cstdint>
#include <cstdio>

#include "core/fill_text.h"
#include "core/show_error_box.h"
#include "database/database_file.h"
#include "platform/translation.h"

namespace vz {

namespace {

// Reads every record into the image. The whole file is read before anything
// is sent, so that a bad record anywhere leaves the device's database as it
// was. Records beyond what the device holds are counted, not packed.
bool PackDatabaseRecords(std::FILE* file, DatabaseForm form, SystemDatabase* db, std::uint32_t* nFileRecords) {
    PointRecord record;
    std::uint16_t Lat = 0;
    TextLineCount lines{1, true};  // the header was line 1
    for (;;) {
        switch (ReadDatabaseRecord(file, form, &record, &Lat, &lines)) {
            case RecordOutcome::EndOfFile: return true;
            case RecordOutcome::BadRecord: return false;
            case RecordOutcome::Record:
                if (*nFileRecords < kMaxSystemRecords) AppendRecord(db, record, Lat);
                if (*nFileRecords < UINT32_MAX) ++*nFileRecords;
                break;
        }
    }
}

// Cutting the file short would leave the device with part of a database
// and no sign of it; the user has to split or trim the file instead.
bool CheckRecordCount(std::uint32_t nFileRecords) {
    if (nFileRecords <= kMaxSystemRecords) return true;
    ShowErrorBox(FillText(plat::Tr("The database file holds %u records, more than the %u the VUZUZOD can hold. "
                                     "Nothing was sent."),
                            static_cast<unsigned>(nFileRecords), static_cast<unsigned>(kMaxSystemRecords))
                     .c_str());
    return false;
}

}  // namespace

bool PackSystemDatabase(std::FILE* file, const DatabaseHeader& header, SystemDatabase* db) {
    db->db_ver = header.db_ver;
    std::uint32_t nFileRecords = 0;
    if (!PackDatabaseRecords(file, header.form, db, &nFileRecords)) return false;
    if (!CheckRecordCount(nFileRecords)) return false;
    FinishSystemDatabase(db);
    return true;
}

}  // namespace vz
