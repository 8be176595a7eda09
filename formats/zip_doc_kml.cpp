#include <climits>

#include "formats/kmz_archive.h"
#include "formats/zip_memory_io.h"
#include "platform/translation.h"
#include "zip.h"

namespace vz {

namespace {

// The date an entry is stamped with: the zip format's first day. The file's
// own time is what tells when it was saved; an archive made from the same
// points is then the same bytes every time.
zip_fileinfo EntryInfo() {
    zip_fileinfo info{};
    info.tmz_date.tm_year = 1980;
    info.tmz_date.tm_mday = 1;
    return info;
}

}  // namespace

bool ZipDocKml(std::string_view kml, std::string* archive, std::string* message) {
    archive->clear();
    ZipMemory memory;
    memory.sink = archive;
    zlib_filefunc64_def functions = ZipMemoryFunctions();
    zipFile zip = zipOpen2_64(&memory, APPEND_STATUS_CREATE, nullptr, &functions);
    const zip_fileinfo info = EntryInfo();
    bool ok = zip && kml.size() <= UINT_MAX &&
              zipOpenNewFileInZip64(zip, "doc.kml", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_BEST_COMPRESSION, 0) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zip, kml.data(), static_cast<unsigned>(kml.size())) == ZIP_OK;
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    // Closed whatever happened before; only a close after a whole entry
    // gives an archive.
    if (zip && zipClose(zip, nullptr) != ZIP_OK) ok = false;
    if (!ok) {
        archive->clear();
        *message = plat::Tr("The KMZ archive could not be made (there may not be enough memory).");
    }
    return ok;
}

}  // namespace vz
