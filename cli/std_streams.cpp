#include "cli/std_streams.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "formats/map_formats.h"
#include "platform/console/console_ui.h"
#include "platform/translation.h"
#include "platform/console/console_format.h"
#include "platform/file_paths.h"
#include "platform/kernel.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

void BinaryMode(std::FILE* stream) {
#ifdef _WIN32
    _setmode(_fileno(stream), _O_BINARY);
#else
    (void)stream;
#endif
}

// Whether the first line with data, past blank lines and remarks (';' or
// '#' first, as a user point file's header and POI files have them), has
// fields: a user point file's record lines never do.
bool FirstDataLineHasFields(const std::string& head) {
    std::size_t at = 0;
    while (at < head.size()) {
        const std::size_t end = std::min(head.find_first_of("\r\n", at), head.size());
        const std::size_t start = head.find_first_not_of(" \t\xEF\xBB\xBF", at);
        if (start < end && head[start] != ';' && head[start] != '#')
            return head.find_first_of(",;", start) < end;
        at = end + 1;
    }
    return false;
}

// A map file says what it is in its first bytes; anything else is read as
// a user point file.
std::string KindOf(const std::string& bytes) {
    const std::string head = bytes.substr(0, 4096);
    // OV2 begins with a record type, 0 to 3: no text file does.
    if (!head.empty() && static_cast<unsigned char>(head[0]) <= 3) return ".ov2";
    // A zip archive: its first entry, or its end when it has none.
    if (head.starts_with("PK\x03\x04") || head.starts_with("PK\x05\x06")) return ".kmz";
    if (head.find("<gpx") != std::string::npos) return ".gpx";
    if (head.find("<kml") != std::string::npos) return ".kml";
    const std::size_t first = head.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (first != std::string::npos && head[first] == '{') return ".geojson";
    if (FirstDataLineHasFields(head)) return ".csv";
    return ".txt";
}

}  // namespace

// The system's paths are UTF-8 everywhere; a path's own string() is the
// ANSI code page on Windows.
std::string Utf8(const std::filesystem::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path PathOf(const std::string& utf8) { return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())); }

// File by file: a walk through a folder whose path is long is not to be
// trusted on Windows.
StreamFiles::~StreamFiles() {
    if (folder_.empty()) return;
    for (const fs::path& file : files_) plat::RemoveFile(Utf8(file));
    plat::RemoveFolder(Utf8(folder_));
}

bool StreamFiles::makeFolder() {
    if (!folder_.empty()) return true;
    char reason[512];  // room for the reason in any language
    const std::string folder = plat::TemporaryFolder();
    if (folder.empty()) {
        plat::DescribeFileError(plat::LastError(), reason, sizeof reason);
        console::fail(console::Format(plat::Tr("no folder for temporary files: %s."), reason));
        return false;
    }
    const fs::path base = PathOf(folder);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = base / ("vuzuzod-cli-" + std::to_string(random()));
        if (plat::MakeFolder(Utf8(candidate))) {
            folder_ = candidate;
            return true;
        }
    }
    plat::DescribeFileError(plat::LastError(), reason, sizeof reason);
    console::fail(console::Format(plat::Tr("cannot make a temporary folder in %s: %s."), Utf8(base).c_str(), reason));
    return false;
}

std::optional<std::string> StreamFiles::input(const std::string& given, const std::string& extension) {
    if (given != "-") return given;
    if (!makeFolder()) return std::nullopt;
    BinaryMode(stdin);
    // The kind is told by the first bytes; the rest goes straight to the
    // file, so that stdin never has to fit in memory, and no more is taken
    // than any file the jobs read may have.
    char buffer[65536];
    std::size_t head = 0;
    for (std::size_t n; head < 4096 && (n = std::fread(buffer + head, 1, 4096 - head, stdin)) > 0;) head += n;
    const fs::path path =
        folder_ / ("stdin" + (extension.empty() ? KindOf(std::string(buffer, head)) : extension));
    files_.push_back(path);
    std::ofstream file(plat::OpenablePath(Utf8(path)), std::ios::binary);
    std::size_t total = head;
    file.write(buffer, static_cast<std::streamsize>(head));
    for (std::size_t n; file && !std::ferror(stdin) && (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) {
        total += n;
        if (total > vz::kMaxMapFileBytes) {
            console::fail(
                console::Format(plat::Tr("stdin holds more than the %s bytes that a file given on it may have."),
                                std::to_string(vz::kMaxMapFileBytes).c_str()));
            return std::nullopt;
        }
        file.write(buffer, static_cast<std::streamsize>(n));
    }
    if (std::ferror(stdin)) {
        console::fail(plat::Tr("cannot read stdin."));
        return std::nullopt;
    }
    file.close();
    if (!file) {
        console::fail(console::Format(plat::Tr("cannot keep stdin in %s."), Utf8(path).c_str()));
        return std::nullopt;
    }
    return Utf8(path);
}

std::optional<std::string> StreamFiles::output(const std::string& given, const std::string& extension) {
    if (given != "-") return given;
    if (!makeFolder()) return std::nullopt;
    output_ = folder_ / ("stdout" + extension);
    files_.push_back(*output_);
    return Utf8(*output_);
}

bool StreamFiles::copyOutput() {
    if (!output_) return true;
    std::ifstream file(plat::OpenablePath(Utf8(*output_)), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file && !file.eof()) {
        console::fail(console::Format(plat::Tr("cannot read back %s."), Utf8(*output_).c_str()));
        return false;
    }
    return WriteStdout(bytes);
}

bool WriteStdout(const std::vector<std::uint8_t>& bytes) {
    BinaryMode(stdout);
    std::fflush(stdout);
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
        console::fail(plat::Tr("cannot write to stdout."));
        return false;
    }
    return true;
}

}  // namespace cli
