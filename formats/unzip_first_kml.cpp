#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "formats/format_support.h"
#include "formats/kmz_archive.h"
#include "formats/zip_memory_io.h"
#include "unzip.h"

namespace vz {

namespace {

constexpr std::string_view kLocalHeaderSignature("PK\x03\x04", 4);
constexpr std::string_view kEmptyArchiveSignature("PK\x05\x06", 4);
// Bit 0 of an entry's flags: its data is encrypted.
constexpr uLong kEncryptedFlag = 1;
constexpr int kStored = 0;

struct ArchiveCloser {
    void operator()(void* archive) const { unzClose(archive); }
};
using Archive = std::unique_ptr<void, ArchiveCloser>;

bool EndsWithKml(std::string_view name) {
    if (name.size() < 4) return false;
    std::string extension(name.substr(name.size() - 4));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return extension == ".kml";
}

// An entry's name as a message shows it: the archive's bytes are anyone's,
// so no control character reaches a terminal or a box, and a long name is cut.
std::string ShownName(std::string_view name) {
    std::string shown(name);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return ShortExcerpt(shown, 80);
}

std::string Damaged(const std::string& what) {
    return "The KMZ archive is damaged: " + what + ". Make it again, or save it again from its map program.";
}

KmzEntry Refuse(std::string message) {
    KmzEntry entry;
    entry.message = std::move(message);
    return entry;
}

std::string Mega(std::size_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MiB"; }

// Inflates the current entry, counting what comes out against the limits
// as it comes: neither the sizes the archive states nor its checksum are
// believed before the bytes agree.
KmzEntry Inflate(unzFile archive, KmzEntry entry) {
    if (unzOpenCurrentFile(archive) != UNZ_OK) return Refuse(Damaged(entry.name + " cannot be opened"));
    const ZPOS64_T start = unzGetCurrentFileZStreamPos64(archive);
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const int got = unzReadCurrentFile(archive, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got < 0) {
            unzCloseCurrentFile(archive);
            return Refuse(Damaged(entry.name + " cannot be inflated (its data is broken or cut short)"));
        }
        if (got == 0) break;
        const auto count = static_cast<std::size_t>(got);
        if (entry.kml.size() + count > kMaxMapFileBytes) {
            unzCloseCurrentFile(archive);
            return Refuse(entry.name + " in the KMZ archive inflates to more than " + Mega(kMaxMapFileBytes) +
                          ", more than a map file may have: this is a zip bomb, or no KMZ of points.");
        }
        entry.kml.append(buffer.data(), count);
        // What has been taken from the archive so far, read ahead in blocks:
        // it can only be more than the bytes inflated so far, never less.
        const ZPOS64_T taken = std::max<ZPOS64_T>(unzGetCurrentFileZStreamPos64(archive) - start, 1);
        if (entry.kml.size() > kKmzRatioFreeBytes && entry.kml.size() / taken > kMaxKmzRatio) {
            unzCloseCurrentFile(archive);
            return Refuse(entry.name + " in the KMZ archive inflates to more than " + std::to_string(kMaxKmzRatio) +
                          " times its compressed size (" + std::to_string(entry.kml.size()) + " bytes from " +
                          std::to_string(taken) + "), which no map file does: this is a zip bomb.");
        }
    }
    if (unzCloseCurrentFile(archive) != UNZ_OK)
        return Refuse(Damaged(entry.name + " does not match its checksum or its stated size"));
    entry.ok = true;
    return entry;
}

std::string NoKml() {
    return "The KMZ archive holds no .kml file (a KMZ keeps its points in one, doc.kml by convention).";
}

}  // namespace

KmzEntry UnzipFirstKml(std::string_view bytes) {
    const std::string_view head = bytes.substr(0, 4);
    // An archive of no entries is its end record alone, which the library
    // does not open.
    if (head == kEmptyArchiveSignature) return Refuse(NoKml());
    if (head != kLocalHeaderSignature)
        return Refuse("This is not a KMZ file: a KMZ is a zip archive, and this file does not begin as one.");
    ZipMemory memory;
    memory.source = bytes;
    zlib_filefunc64_def functions = ZipMemoryFunctions();
    Archive archive(unzOpen2_64(&memory, &functions));
    if (!archive) {
        return Refuse(Damaged("its list of entries, at its end, is missing or broken; the file may be cut "
                              "short (" + std::to_string(bytes.size()) + " bytes)"));
    }
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(archive.get(), &global) != UNZ_OK) return Refuse(Damaged("its list of entries is broken"));
    if (global.number_entry > kMaxKmzEntries) {
        return Refuse("The KMZ archive has " + std::to_string(global.number_entry) + " entries; a KMZ may have at most " +
                      std::to_string(kMaxKmzEntries) + ".");
    }
    std::vector<char> name(1024);
    std::size_t seen = 0;
    for (int step = unzGoToFirstFile(archive.get()); step != UNZ_END_OF_LIST_OF_FILE;
         step = unzGoToNextFile(archive.get())) {
        if (step != UNZ_OK) return Refuse(Damaged("its list of entries is broken"));
        // The count is checked here too: the number the archive states is
        // only its own word.
        if (++seen > kMaxKmzEntries) {
            return Refuse("The KMZ archive has more than " + std::to_string(kMaxKmzEntries) +
                          " entries; a KMZ may have at most " + std::to_string(kMaxKmzEntries) + ".");
        }
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(archive.get(), &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0,
                                    nullptr, 0) != UNZ_OK)
            return Refuse(Damaged("entry " + std::to_string(seen) + " is broken"));
        const std::string_view entryName(name.data(), std::min<std::size_t>(info.size_filename, name.size() - 1));
        if (info.size_filename >= name.size() || !EndsWithKml(entryName)) continue;
        KmzEntry entry;
        entry.name = ShownName(entryName);
        if (info.flag & kEncryptedFlag) {
            return Refuse(entry.name + " in the KMZ archive is encrypted; this program reads no encrypted "
                                       "archive. Save it again without a password.");
        }
        if (info.compression_method != kStored && info.compression_method != Z_DEFLATED) {
            return Refuse(entry.name + " in the KMZ archive is compressed by method " +
                          std::to_string(info.compression_method) +
                          "; a KMZ is deflated or stored, and this program reads only those.");
        }
        return Inflate(archive.get(), std::move(entry));
    }
    return Refuse(NoKml());
}

}  // namespace vz
