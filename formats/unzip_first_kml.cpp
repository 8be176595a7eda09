/*
 * Finds the first entry whose name ends in .kml in a zip archive held in memory, inflates it into
 * a KmzEntry, and refuses with a translated message otherwise. UnzipFirstKml checks the first four
 * bytes, opens the bytes through the ZipMemory callbacks and walks the entry list, counting
 * entries against kMaxKmzEntries. The first .kml entry decides the result, so a later one is never
 * read. Inflate reads that entry in blocks, checks its total size and its ratio to the compressed
 * bytes taken as it goes, and leaves the checksum to the final close.
 */
#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "core/fill_text.h"
#include "formats/format_support.h"
#include "formats/kmz_archive.h"
#include "formats/zip_memory_io.h"
#include "unzip.h"

namespace vz {

namespace {

// The first four bytes of an archive that begins with a local file header, which an archive of one
// or more entries normally does.
constexpr std::string_view kLocalHeaderSignature("PK\x03\x04", 4);
constexpr std::string_view kEmptyArchiveSignature("PK\x05\x06", 4);
// Bit 0 of an entry's flags: its data is encrypted.
constexpr uLong kEncryptedFlag = 1;
constexpr int kStored = 0;

// Deleter for Archive, so that unzClose runs on every return from UnzipFirstKml, the refusals
// included.
struct ArchiveCloser {
    void operator()(void* archive) const { unzClose(archive); }
};
using Archive = std::unique_ptr<void, ArchiveCloser>;

// Compares the last four bytes case-insensitively, so "DOC.KML" and "a.Kml" match; a name shorter
// than four bytes never does, and a name of ".kml" alone does.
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
    // Non-ASCII bytes are kept as they are; only C0 controls and DEL become '?'.
    return ShortExcerpt(shown, 80);
}

// A refusal: an entry with only its message set, and ok left as KmzEntry has it by default.
KmzEntry Refuse(std::string message) {
    KmzEntry entry;
    entry.message = std::move(message);
    return entry;
}

// Inflates the current entry, counting what comes out against the limits
// as it comes: neither the sizes the archive states nor its checksum are
// believed before the bytes agree.
KmzEntry Inflate(unzFile archive, KmzEntry entry) {
    if (unzOpenCurrentFile(archive) != UNZ_OK) return Refuse(FillText(plat::Tr("The KMZ archive is damaged: %s cannot be opened. Make it again, or save it "
                                          "again from its map program."),
                                 entry.name.c_str()));
    // The compressed stream's position before any read, so that the position minus start is what
    // this entry has taken from the archive.
    const ZPOS64_T start = unzGetCurrentFileZStreamPos64(archive);
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const int got = unzReadCurrentFile(archive, buffer.data(), static_cast<unsigned>(buffer.size()));
        // A negative count is a read or inflate error; the entry is closed before the refusal so
        // the archive handle stays usable until Archive closes it.
        if (got < 0) {
            unzCloseCurrentFile(archive);
            return Refuse(FillText(plat::Tr("The KMZ archive is damaged: %s cannot be inflated (its data is broken or "
                                              "cut short). Make it again, or save it again from its map program."),
                                     entry.name.c_str()));
        }
        // Zero bytes means the entry's data is all read.
        if (got == 0) break;
        const auto count = static_cast<std::size_t>(got);
        // Tested before the append, so entry.kml never grows past kMaxMapFileBytes; the message
        // gives the limit in whole MiB, rounded down by integer division.
        if (entry.kml.size() + count > kMaxMapFileBytes) {
            unzCloseCurrentFile(archive);
            return Refuse(FillText(plat::Tr("%s in the KMZ archive inflates to more than %zu MiB, more than a map file "
                                            "may have: this is a zip bomb, or no KMZ of points."),
                                   entry.name.c_str(), kMaxMapFileBytes / (1024 * 1024)));
        }
        entry.kml.append(buffer.data(), count);
        // What has been taken from the archive so far, read ahead in blocks:
        // it can only be more than the bytes inflated so far, never less.
        const ZPOS64_T taken = std::max<ZPOS64_T>(unzGetCurrentFileZStreamPos64(archive) - start, 1);
        // The ratio is only tested past kKmzRatioFreeBytes, and in integer division: 5,000,000
        // bytes from 2,000 taken is 2500. taken is at least 1, so the division never divides by
        // zero.
        if (entry.kml.size() > kKmzRatioFreeBytes && entry.kml.size() / taken > kMaxKmzRatio) {
            unzCloseCurrentFile(archive);
            return Refuse(FillText(plat::Tr("%s in the KMZ archive inflates to more than %zu times its compressed size "
                                            "(%zu bytes from %llu), which no map file does: this is a zip bomb."),
                                   entry.name.c_str(), kMaxKmzRatio, entry.kml.size(),
                                   static_cast<unsigned long long>(taken)));
        }
    }
    // Only the close, after the whole entry is read, reports a CRC or size mismatch, so ok is set
    // after it and not before.
    if (unzCloseCurrentFile(archive) != UNZ_OK)
        return Refuse(FillText(plat::Tr("The KMZ archive is damaged: %s does not match its checksum or its stated "
                                          "size. Make it again, or save it again from its map program."),
                                 entry.name.c_str()));
    entry.ok = true;
    return entry;
}

std::string BrokenList() {
    return plat::Tr("The KMZ archive is damaged: its list of entries is broken. Make it again, or save it again from "
                    "its map program.");
}

std::string NoKml() {
    return plat::Tr("The KMZ archive holds no .kml file (a KMZ keeps its points in one, doc.kml by convention).");
}

}  // namespace

KmzEntry UnzipFirstKml(std::string_view bytes) {
    // Input shorter than four bytes, the empty one included, gives a shorter head that matches
    // neither signature and is refused as no zip.
    const std::string_view head = bytes.substr(0, 4);
    // An archive of no entries is its end record alone, which the library
    // does not open.
    if (head == kEmptyArchiveSignature) return Refuse(NoKml());
    if (head != kLocalHeaderSignature)
        return Refuse(plat::Tr("This is not a KMZ file: a KMZ is a zip archive, and this file does not begin as one."));
    // memory is declared before archive, so it is destroyed after it and is still there when
    // unzClose runs.
    ZipMemory memory;
    memory.source = bytes;
    zlib_filefunc64_def functions = ZipMemoryFunctions();
    Archive archive(unzOpen2_64(&memory, &functions));
    if (!archive) {
        return Refuse(FillText(plat::Tr("The KMZ archive is damaged: its list of entries, at its end, is missing or "
                                        "broken; the file may be cut short (%zu bytes). Make it again, or save it "
                                        "again from its map program."),
                               bytes.size()));
    }
    // The stated count is checked first, before any entry is walked.
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(archive.get(), &global) != UNZ_OK) return Refuse(BrokenList());
    // A count over the limit refuses the archive outright.
    if (global.number_entry > kMaxKmzEntries) {
        return Refuse(FillText(plat::Tr("The KMZ archive has %llu entries; a KMZ may have at most %zu."),
                               static_cast<unsigned long long>(global.number_entry), kMaxKmzEntries));
    }
    // Names of 1024 bytes or more do not fit with their terminator and are passed over at the
    // continue below.
    std::vector<char> name(1024);
    std::size_t seen = 0;
    for (int step = unzGoToFirstFile(archive.get()); step != UNZ_END_OF_LIST_OF_FILE;
         step = unzGoToNextFile(archive.get())) {
        // Any result other than UNZ_OK or the end of the list is a broken entry list.
        if (step != UNZ_OK) return Refuse(BrokenList());
        // The count is checked here too: the number the archive states is
        // only its own word.
        if (++seen > kMaxKmzEntries) {
            return Refuse(FillText(plat::Tr("The KMZ archive has more than %zu entries; a KMZ may have at most %zu."),
                                   kMaxKmzEntries, kMaxKmzEntries));
        }
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(archive.get(), &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0,
                                    nullptr, 0) != UNZ_OK)
            return Refuse(FillText(plat::Tr("The KMZ archive is damaged: entry %zu is broken. Make it again, or save "
                                            "it again from its map program."),
                                   seen));
        // Clamped so the view never reaches past the buffer, whatever size the header claims.
        const std::string_view entryName(name.data(), std::min<std::size_t>(info.size_filename, name.size() - 1));
        // A name too long for the buffer is skipped even if it ends in .kml, since only a cut
        // piece of it was read.
        if (info.size_filename >= name.size() || !EndsWithKml(entryName)) continue;
        KmzEntry entry;
        entry.name = ShownName(entryName);
        // Encryption and compression method are checked only on the chosen entry; other entries
        // are never looked at beyond their names.
        if (info.flag & kEncryptedFlag) {
            return Refuse(FillText(plat::Tr("%s in the KMZ archive is encrypted; this program reads no encrypted "
                                            "archive. Save it again without a password."),
                                   entry.name.c_str()));
        }
        if (info.compression_method != kStored && info.compression_method != Z_DEFLATED) {
            return Refuse(FillText(plat::Tr("%s in the KMZ archive is compressed by method %lu; a KMZ is deflated or "
                                            "stored, and this program reads only those."),
                                   entry.name.c_str(), static_cast<unsigned long>(info.compression_method)));
        }
        // The first .kml entry is the result whether it inflates or not; no later entry is tried.
        return Inflate(archive.get(), std::move(entry));
    }
    // Reached when the list ends without a .kml name.
    return Refuse(NoKml());
}

}  // namespace vz
