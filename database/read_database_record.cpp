#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/app_state.h"
#include "core/fill_text.h"
#include "core/show_error_box.h"
#include "database/database_file.h"
#include "platform/translation.h"
#include "platform/ui.h"

namespace vz {

namespace {

void StoreBigEndian32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

void StoreFloat(std::uint8_t* at, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    StoreBigEndian32(at, bits);
}

// Negation is a multiplication, so that a zero coordinate in the southern or
// western half keeps its sign as negative zero, as the device expects.
void ApplyQuadrant(int quadrant, float* latitude, float* longitude) {
    if (quadrant == 2 || quadrant == 3) *latitude *= -1.0f;
    if (quadrant == 3 || quadrant == 4) *longitude *= -1.0f;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Fields of hexadecimal digits one after another, as a scanf format of
// widths only reads them when the line begins with that many digits: with
// no blank, sign or 0x prefix among them each field takes exactly its width.
// False when the line does not begin so; the caller then asks sscanf,
// whose answer stays the rule.
template <std::size_t N>
bool ReadHexFields(const char* line, const int (&widths)[N], unsigned (&values)[N]) {
    for (std::size_t f = 0; f < N; ++f) {
        unsigned value = 0;
        for (int i = 0; i < widths[f]; ++i, ++line) {
            int digit = HexDigit(*line);
            if (digit < 0) return false;
            value = value << 4 | static_cast<unsigned>(digit);
        }
        values[f] = value;
    }
    return true;
}

// The sscanf of a whole database takes most of its parse time; the plain
// lines that make up a database are read directly, with the same result.
bool ScanMdbFields(const char* lineBuf, int* quadrant, unsigned* first, unsigned* second, unsigned* attribute1,
                   unsigned* attribute2) {
    static constexpr int kWidths[4] = {5, 6, 2, 2};
    unsigned values[4];
    if (lineBuf[0] >= '0' && lineBuf[0] <= '9' && ReadHexFields(lineBuf + 1, kWidths, values)) {
        *quadrant = lineBuf[0] - '0';
        *first = values[0];
        *second = values[1];
        *attribute1 = values[2];
        *attribute2 = values[3];
        return true;
    }
    return std::sscanf(lineBuf, "%1d%05x%06x%02x%02x", quadrant, first, second, attribute1, attribute2) == 5;
}

bool ScanTextFields(const char* lineBuf, unsigned (&word)[4], unsigned* attribute1, unsigned* attribute2) {
    static constexpr int kWidths[6] = {4, 4, 4, 4, 2, 2};
    unsigned values[6];
    if (ReadHexFields(lineBuf, kWidths, values)) {
        for (int i = 0; i < 4; ++i) word[i] = values[i];
        *attribute1 = values[4];
        *attribute2 = values[5];
        return true;
    }
    return std::sscanf(lineBuf, "%04x%04x%04x%04x%02x%02x", &word[0], &word[1], &word[2], &word[3], attribute1,
                       attribute2) == 6;
}

bool ParseMdbRecord(const char* lineBuf, PointRecord* record, std::uint16_t* Lat) {
    int quadrant;
    unsigned first, second, attribute1, attribute2;
    if (!ScanMdbFields(lineBuf, &quadrant, &first, &second, &attribute1, &attribute2)) return false;
    float latitude = MdbCoordinateToArcSeconds(first);
    float longitude = MdbCoordinateToArcSeconds(second);
    ApplyQuadrant(quadrant, &latitude, &longitude);
    StoreFloat(record->bytes, latitude);
    StoreFloat(record->bytes + 4, longitude);
    record->bytes[8] = static_cast<std::uint8_t>(attribute1);
    record->bytes[9] = static_cast<std::uint8_t>(attribute2);
    *Lat = static_cast<std::uint16_t>(first / 10000);
    return true;
}

// The text form is the record's bytes as they are: nothing is checked.
bool ParseTextRecord(const char* lineBuf, PointRecord* record, std::uint16_t* Lat) {
    unsigned word[4], attribute1, attribute2;
    if (!ScanTextFields(lineBuf, word, &attribute1, &attribute2)) return false;
    for (int i = 0; i < 4; ++i) {
        record->bytes[2 * i] = static_cast<std::uint8_t>(word[i] >> 8);
        record->bytes[2 * i + 1] = static_cast<std::uint8_t>(word[i]);
    }
    record->bytes[8] = static_cast<std::uint8_t>(attribute1);
    record->bytes[9] = static_cast<std::uint8_t>(attribute2);
    *Lat = static_cast<std::uint16_t>(word[0]);
    return true;
}

}  // namespace

float MdbCoordinateToArcSeconds(std::uint32_t raw) {
    std::uint32_t degrees = raw / 10000;
    std::uint32_t hundredths = raw % 10000;
    // Worked in double and rounded to single precision once, so that the
    // stored value is the nearest float to the exact number of arc seconds.
    double arcSeconds = static_cast<double>(degrees) * 3600.0 + static_cast<double>(hundredths) * 60.0 / 100.0;
    return static_cast<float>(arcSeconds);
}

RecordOutcome ReadDatabaseRecord(std::FILE* file, DatabaseForm form, PointRecord* record, std::uint16_t* Lat,
                                 TextLineCount* lines) {
    char lineBuf[kLineBufSize];
    if (!ReadTextLine(file, lineBuf)) return RecordOutcome::EndOfFile;
    CountTextLine(lines, lineBuf);
    if (form == DatabaseForm::Text) {
        if (ParseTextRecord(lineBuf, record, Lat)) return RecordOutcome::Record;
        // Said, so that a refused file never ends the job without a word.
        ShowErrorBox(FillText(plat::Tr("Line %u of the database file is not a record of twenty hexadecimal "
                                         "digits.\nNothing was sent."),
                                static_cast<unsigned>(lines->line))
                         .c_str());
        return RecordOutcome::BadRecord;
    }
    if (ParseMdbRecord(lineBuf, record, Lat)) return RecordOutcome::Record;
    const std::string text = FillText(plat::Tr("*.MDB Include wrong Record Field !\nLine %u of the file."),
                                        static_cast<unsigned>(lines->line));
    plat::ShowMessageBox(g_app.hDlg, text.c_str(), plat::Tr("Check and Fix it !"), plat::kBoxIconStop);
    return RecordOutcome::BadRecord;
}

}  // namespace vz
