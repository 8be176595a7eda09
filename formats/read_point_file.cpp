/*
 * Reads a map file from disk. The format is chosen by the file's name before any byte is read,
 * then the whole file is loaded, refused past kMaxMapFileBytes, and handed to ReadPoints. The work
 * runs inside RunWithoutThrowing.
 */
#include <cstdio>

#include "core/fill_text.h"
#include "core/text_file.h"
#include "formats/format_support.h"

namespace vz {

namespace {

std::string TooLarge(const char* path) {
    return FillText(plat::Tr("%s is too large to be a point file: a map file may have at most %zu bytes."), path,
                    kMaxMapFileBytes);
}

// The whole file, or false with the message set.
bool ReadWholeFile(const char* path, std::string& text, std::string& message) {
    TextFile file = OpenByteFile(path);
    if (!file) {
        message = FillText(plat::Tr("Cannot open %s."), path);
        return false;
    }
    // Room for the whole file at once where its size is known, so that the
    // text is not copied as it grows.
    if (std::fseek(file.get(), 0, SEEK_END) == 0) {
        long size = std::ftell(file.get());
        // ftell gives -1 on failure, so only a positive size is checked or reserved; an empty or
        // unsized file is left to the loop.
        if (size > 0 && static_cast<unsigned long>(size) > kMaxMapFileBytes) {
            message = TooLarge(path);
            return false;
        }
        if (size > 0) text.reserve(static_cast<std::size_t>(size));
        std::rewind(file.get());
    }
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        // Checked before appending, so the text never grows past the limit, even for a file that
        // grew after ftell.
        if (text.size() + got > kMaxMapFileBytes) {
            message = TooLarge(path);
            return false;
        }
        text.append(buffer, got);
    }
    if (std::ferror(file.get())) {
        message = FillText(plat::Tr("Cannot read %s."), path);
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
