// The database upgrade's reading of a database file, in both forms, as the
// job and check-database read it: the header with its version stamp, then
// every record packed into the seven 32 KB sectors. An accepted file shows
// nothing and packs each of its records once, at most 3,276 to a sector and
// 22,932 in all; a refused one shows exactly one message.
//
// The first input byte chooses the file's extension by its low three bits
// (MDB, mdb, txt, TXT, or one that names no form), and by the others how
// long the file is: as it is, or its records repeated to a full sector or a
// full database and one record more, which mutation alone would take long
// to reach. Such a file takes a thousand times longer to read than the
// others; were every input that asks for one given it, the inputs that
// reached the limits would breed more of the same and slow the whole run
// down to a few hundred a second. So one input in 128, by a hash of its
// bytes, gets it: the limits are still reached within seconds, and most of
// the inputs mutated from those are short again. The rest is the
// file: its first line the header, every other line a record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_file.h"
#include "database/database_file.h"
#include "database/system_database.h"
#include "fuzz/fuzz_support.h"

namespace {

static_assert(sizeof(vz::SystemDatabase::sectors) == 7 * 32768, "seven sectors of the page size");

constexpr const char* kExtensions[] = {"MDB", "mdb", "txt", "TXT", "MDB", "txt", "dat", "Txt"};
std::uint32_t Fnv1a(const std::uint8_t* data, std::size_t size) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

// Lines after the header; 0 leaves the file as it is.
std::uint32_t RecordLines(const std::uint8_t* data, std::size_t size) {
    if (Fnv1a(data, size) % 128 != 0) return 0;
    switch (data[0] >> 3) {
        case 28: return vz::kRecordsPerSector;
        case 29: return vz::kRecordsPerSector + 1;
        case 30: return vz::kMaxSystemRecords;
        case 31: return vz::kMaxSystemRecords + 1;
        default: return 0;
    }
}

// The file: its header line, then the body's lines cycled until there are
// lines of them (whole copies of the body, then its first lines). Built in
// one buffer kept from run to run: a new block of half a megabyte each time
// would cost more than the reading.
const std::string& FileText(std::string_view rest, std::uint32_t lines) {
    static std::string text;
    text.assign(rest);
    const std::size_t headerEnd = rest.find('\n');
    if (lines == 0 || headerEnd == std::string_view::npos || headerEnd + 1 == rest.size()) return text;
    if (text.back() != '\n') text += '\n';
    const std::size_t bodyStart = headerEnd + 1;
    const std::size_t bodySize = text.size() - bodyStart;
    const auto bodyLines = static_cast<std::uint32_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(bodyStart), text.end(), '\n'));
    std::size_t partEnd = bodyStart;
    for (std::uint32_t n = 0; n < lines % bodyLines; ++n) partEnd = text.find('\n', partEnd) + 1;
    const std::uint32_t copies = lines / bodyLines;
    if (copies == 0) {
        text.resize(partEnd);
        return text;
    }
    // Reserved first: the appends copy from the text itself.
    text.reserve(bodyStart + bodySize * (copies + 1));
    for (std::uint32_t n = 1; n < copies; ++n) text.append(text, bodyStart, bodySize);
    text.append(text, bodyStart, partEnd - bodyStart);
    return text;
}

// The pieces that the line reader gives after the header: each one must be a
// record for the file to be accepted.
std::uint32_t RecordPieces(const char* path) {
    vz::TextFile file = vz::OpenTextFile(path);
    char lineBuf[vz::kLineBufSize];
    std::uint32_t pieces = 0;
    if (!vz::ReadTextLine(file.get(), lineBuf)) return 0;
    while (vz::ReadTextLine(file.get(), lineBuf)) ++pieces;
    return pieces;
}

std::uint32_t Big32(const std::uint8_t* at) {
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

bool AllZero(const std::uint8_t* from, const std::uint8_t* to) {
    static const std::uint8_t zeros[vz::kSectorSize] = {};
    return std::memcmp(from, zeros, static_cast<std::size_t>(to - from)) == 0;
}

// The sectors as the device receives them hold the file's records in order
// and nothing else: full sectors first, then the last stamped one, then
// sectors never touched.
void CheckPackedDatabase(const vz::SystemDatabase& db, std::uint32_t records,
                         const std::vector<scripted::Ui::Box>& boxes) {
    FUZZ_CHECK(records <= vz::kMaxSystemRecords, boxes);
    std::uint32_t left = records;
    bool stampedLast = false;
    for (int k = 0; k < vz::kSectorCount; ++k) {
        const std::uint8_t* sector = db.sectors[k];
        const std::uint32_t count = std::uint32_t{sector[vz::kSectorCountOffset]} << 8 | sector[vz::kSectorCountOffset + 1];
        const std::uint32_t expected = left < vz::kRecordsPerSector ? left : vz::kRecordsPerSector;
        FUZZ_CHECK(count == expected, boxes);
        FUZZ_CHECK(count <= vz::kRecordsPerSector, boxes);
        left -= count;
        // The sector that takes the next record is stamped even when empty;
        // after it, none is.
        const bool stamped = !stampedLast;
        if (count < vz::kRecordsPerSector) stampedLast = true;
        if (stamped) {
            FUZZ_CHECK(Big32(sector + vz::kSectorVersionOffset) == db.db_ver, boxes);
            FUZZ_CHECK(sector[vz::kSectorVersionOffset + 4] == 0, boxes);
        } else {
            FUZZ_CHECK(AllZero(sector, sector + vz::kSectorHeadSize), boxes);
        }
        FUZZ_CHECK(AllZero(sector + vz::kSectorHeadSize + count * vz::kPointRecordSize, sector + vz::kSectorSize), boxes);
    }
    FUZZ_CHECK(left == 0, boxes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const char* ext = kExtensions[data[0] & 7];
    const std::uint32_t lines = RecordLines(data, size);
    const std::string& text = FileText(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), lines);
    const std::string path = vzfuzz::WriteInputFile(std::string("points.") + ext, text);

    vzfuzz::BoxRecorder recorder;
    bool accepted = false;
    // Value-initialised as the job makes it; kept from run to run, since a
    // new 224 KB block each time would cost more than the reading.
    static auto* db = new vz::SystemDatabase;
    std::memset(db, 0, sizeof *db);
    if (vz::TextFile file = vz::OpenDatabaseFile(path.c_str())) {
        vz::DatabaseHeader header;
        switch (vz::ReadDatabaseHeader(file.get(), ext, &header)) {
            case vz::HeaderOutcome::Ok: accepted = vz::PackSystemDatabase(file.get(), header, db); break;
            case vz::HeaderOutcome::UnknownForm: break;
            case vz::HeaderOutcome::BadHeader: vz::ShowBadDatabaseHeader(path.c_str()); break;
        }
    }
    const auto boxes = recorder.boxes();
    if (!accepted) {
        FUZZ_CHECK(boxes.size() == 1, boxes);
        return 0;
    }
    FUZZ_CHECK(boxes.empty(), boxes);
    CheckPackedDatabase(*db, RecordPieces(path.c_str()), boxes);
    return 0;
}
