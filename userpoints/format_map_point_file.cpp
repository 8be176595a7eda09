/*
 * Turns read user points into the text of a map-format file, and maps the save dialog's chosen
 * filter to a CSV style. FormatMapPointFile picks the format from the file name and asks
 * WritePoints for the text. When that fails, it may ask the user to accept format changes or to
 * leave out non-map points, retrying after each yes. out is filled only on success.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "core/app_state.h"
#include "core/fill_text.h"
#include "core/show_error_box.h"
#include "formats/map_coordinates.h"
#include "formats/map_formats.h"
#include "platform/translation.h"
#include "platform/ui.h"
#include "userpoints/user_point_file.h"

namespace vz {

CsvStyle ChosenCsvStyle(const char* filter, std::uint32_t filterIndex) {
    // The filter is a run of zero-terminated strings in pairs, description then pattern, ended by
    // an empty string. filterIndex counts pairs from 1, so index 2 skips the first pair and tests
    // the second description. A null filter or an index past the end gives Header.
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
    const bool someNotOnAMap =
        std::any_of(records.begin(), records.end(), [](const PointRecord& record) { return !IsMapPoint(record); });
    // Nothing is dropped or changed without the user's word: each question
    // is asked once, and the export tried again with the answer.
    MapWriteResult result;
    // Each branch sets its option before asking, so each question comes at most once, and
    // WritePoints runs at most three times before the error box ends the loop.
    for (;;) {
        result = WritePoints(choice.format, records, options);
        if (result.ok) break;
        std::string question;
        if (result.changesPoints && !options.acceptFormatChanges) {
            // TRANSLATORS: %s is what the format would change, in a sentence or more.
            question = FillText(plat::Tr("%s\nSave them so?"), result.message.c_str());
            options.acceptFormatChanges = true;
        } else if (someNotOnAMap && !options.leaveOutNonMapPoints) {
            question = FillText(plat::Tr("%s\nSave the other points and leave these out?"), result.message.c_str());
            options.leaveOutNonMapPoints = true;
        } else {
            ShowErrorBox(result.message.c_str());
            return false;
        }
        int answer = plat::ShowMessageBox(g_app.hDlg, question.c_str(), plat::Tr("Save User Data As"),
                                          plat::kBoxOkCancel | plat::kBoxIconQuestion | plat::kBoxDefaultCancel);
        // On cancel, out is left untouched.
        if (answer != plat::kAnswerOk) return false;
    }
    out->text = std::move(result.text);
    out->written = result.written;
    out->leftOut = result.leftOut;
    return true;
}

}  // namespace vz
