#include <algorithm>
#include <cstring>
#include <string>

#include "core/app_state.h"
#include "core/show_error_box.h"
#include "formats/map_coordinates.h"
#include "formats/map_formats.h"
#include "platform/ui.h"
#include "userpoints/user_point_file.h"

namespace vz {

CsvStyle ChosenCsvStyle(const char* filter, std::uint32_t filterIndex) {
    for (std::uint32_t index = 1; filter && *filter; ++index) {
        if (index == filterIndex)
            return std::string_view(filter).substr(0, std::strlen(kPoiCsvType)) == kPoiCsvType ? CsvStyle::Poi
                                                                                                : CsvStyle::Header;
        filter += std::strlen(filter) + 1;
        filter += std::strlen(filter) + 1;
    }
    return CsvStyle::Header;
}

bool FormatMapPointFile(const char* szFile, std::span<const PointRecord> records, CsvStyle csvStyle,
                        MapPointExport* out) {
    const MapFormatChoice choice = ChooseMapFormat(szFile);
    MapWriteOptions options;
    options.csvStyle = csvStyle;
    MapWriteResult result = WritePoints(choice.format, records, options);
    const bool someNotOnAMap =
        std::any_of(records.begin(), records.end(), [](const PointRecord& record) { return !IsMapPoint(record); });
    if (!result.ok && !someNotOnAMap) {
        // Nothing the user can choose about: say it and stop.
        ShowErrorBox(result.message.c_str());
        return false;
    }
    if (!result.ok) {
        // Some records cannot stand on a map: never dropped without the user's word.
        std::string question = result.message + "\nSave the other points and leave these out?";
        int answer = plat::ShowMessageBox(g_app.hDlg, question.c_str(), "Save User Data As",
                                          plat::kBoxOkCancel | plat::kBoxIconQuestion | plat::kBoxDefaultCancel);
        if (answer != plat::kAnswerOk) return false;
        options.leaveOutNonMapPoints = true;
        result = WritePoints(choice.format, records, options);
        if (!result.ok) {
            ShowErrorBox(result.message.c_str());
            return false;
        }
    }
    out->text = std::move(result.text);
    out->written = result.written;
    out->leftOut = result.leftOut;
    return true;
}

}  // namespace vz
