#include <cstdio>
#include <cstring>

#include "core/show_error_box.h"
#include "database/database_file.h"
#include "platform/translation.h"

namespace vz {

namespace {

// Case matters, and only the first three characters of the extension were
// kept: "txt2" is the text form, "Txt" is unknown.
bool DecideForm(const char* FileExt, DatabaseForm* form) {
    if (std::strcmp(FileExt, "txt") == 0 || std::strcmp(FileExt, "TXT") == 0) {
        *form = DatabaseForm::Text;
        return true;
    }
    if (std::strcmp(FileExt, "mdb") == 0 || std::strcmp(FileExt, "MDB") == 0) {
        *form = DatabaseForm::Mdb;
        return true;
    }
    return false;
}

bool ParseHeaderLine(const char* lineBuf, DatabaseHeader* h) {
    unsigned lead[4];
    int date[6];
    int converted;
    if (h->form == DatabaseForm::Text) {
        converted = std::sscanf(lineBuf, "%02x%02x%02x%02x%02d%02d%02d%02d%02d%02d", &lead[0], &lead[1], &lead[2],
                                &lead[3], &date[0], &date[1], &date[2], &date[3], &date[4], &date[5]);
        if (converted != 10) return false;
    } else {
        converted = std::sscanf(lineBuf, "%02x%02x%02d%02d%02d%02d%02d%02d", &lead[0], &lead[1], &date[0], &date[1],
                                &date[2], &date[3], &date[4], &date[5]);
        if (converted != 8) return false;
    }
    h->year = static_cast<std::uint8_t>(date[0]);
    h->month = static_cast<std::uint8_t>(date[1]);
    h->day = static_cast<std::uint8_t>(date[2]);
    h->hour = static_cast<std::uint8_t>(date[3]);
    h->minute = static_cast<std::uint8_t>(date[4]);
    h->second = static_cast<std::uint8_t>(date[5]);
    return true;
}

}  // namespace

// Fields wider than their place are deliberately not masked: stamps already
// on devices were packed this way, and the device compares them as they are.
std::uint32_t PackDbVer(const DatabaseHeader& h) {
    return static_cast<std::uint32_t>(h.year) << 26 | static_cast<std::uint32_t>(h.month) << 22 |
           static_cast<std::uint32_t>(h.day) << 17 | static_cast<std::uint32_t>(h.hour) << 12 |
           static_cast<std::uint32_t>(h.minute) << 6 | static_cast<std::uint32_t>(h.second);
}

HeaderOutcome ReadDatabaseHeader(std::FILE* file, const char* FileExt, DatabaseHeader* header) {
    char lineBuf[kLineBufSize];
    // The first line is read before the form is looked at, so that an unknown
    // form is reported at the same point whatever the file holds.
    bool haveLine = ReadTextLine(file, lineBuf);
    if (!DecideForm(FileExt, &header->form)) {
        ShowErrorBox(plat::Tr("Unknown Database File format...\nA database file ends in .MDB or .mdb (MDB form), or "
                              ".txt or .TXT (text form)."));
        return HeaderOutcome::UnknownForm;
    }
    if (!haveLine || !ParseHeaderLine(lineBuf, header)) return HeaderOutcome::BadHeader;
    header->db_ver = PackDbVer(*header);
    return HeaderOutcome::Ok;
}

}  // namespace vz
