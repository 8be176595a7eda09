#include <cstdio>

#include "core/text_file.h"
#include "formats/format_support.h"

namespace vz {

namespace {

// Far beyond any point file (22,932 points in the most verbose of the
// formats are a few megabytes), but it keeps a wrong pick from filling memory.
constexpr long kMaxFileSize = 256L * 1024 * 1024;

// The whole file, or false with the message set.
bool ReadWholeFile(const char* path, std::string& text, std::string& message) {
    TextFile file = OpenByteFile(path);
    if (!file) {
        message = std::string("Cannot open ") + path + ".";
        return false;
    }
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        if (text.size() + got > static_cast<std::size_t>(kMaxFileSize)) {
            message = std::string(path) + " is too large to be a point file.";
            return false;
        }
        text.append(buffer, got);
    }
    if (std::ferror(file.get())) {
        message = std::string("Cannot read ") + path + ".";
        return false;
    }
    return true;
}

}  // namespace

MapReadResult ReadPointFile(const char* path, const MapReadOptions& options) noexcept {
    return RunWithoutThrowing<MapReadResult>([&] {
        MapFormatChoice choice = ChooseMapFormat(path);
        if (!choice.ok) return RefuseRead(choice.message);
        std::string text;
        std::string message;
        if (!ReadWholeFile(path, text, message)) return RefuseRead(message);
        return ReadPoints(choice.format, text, options);
    });
}

}  // namespace vz
