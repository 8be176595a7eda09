// The KML inside a KMZ, and the KMZ around a KML. For this folder only.
#pragma once

#include <string>
#include <string_view>

namespace vz {

struct KmzEntry {
    bool ok = false;
    std::string name;     // the entry's name in the archive
    std::string kml;      // its inflated bytes
    std::string message;  // when not ok: why the archive is refused
};

// The first entry whose name ends in .kml, inflated within the limits of
// map_formats.h.
KmzEntry UnzipFirstKml(std::string_view archive);

// An archive holding the text as doc.kml, deflated; false with the message
// set when it cannot be made.
bool ZipDocKml(std::string_view kml, std::string* archive, std::string* message);

}  // namespace vz
