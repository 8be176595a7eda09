// "-" on the command line. The jobs read and write files, so stdin is
// first copied into a file of its own, and an output meant for stdout is
// written to one and copied out after the job.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cli {

class StreamFiles {
public:
    StreamFiles() = default;
    ~StreamFiles();  // removes the files it made
    StreamFiles(const StreamFiles&) = delete;
    StreamFiles& operator=(const StreamFiles&) = delete;

    // The file a job reads: the path given, or for - stdin's bytes in a new
    // file with the extension that tells their kind ("" when it is to be
    // told from the bytes: a map file or a user point file). Nullopt after
    // the message when stdin cannot be copied.
    std::optional<std::string> input(const std::string& given, const std::string& extension);
    // The file a job writes: the path given, or for - a new one (with the
    // extension) whose bytes copyOutput() sends to stdout.
    std::optional<std::string> output(const std::string& given, const std::string& extension);
    // Sends the output to stdout when - was given. False after the message.
    bool copyOutput();

private:
    bool makeFolder();
    std::filesystem::path folder_;
    std::vector<std::filesystem::path> files_;  // made in folder_, removed before it
    std::optional<std::filesystem::path> output_;
};

// A path in the system's UTF-8, and back.
std::string Utf8(const std::filesystem::path& path);
std::filesystem::path PathOf(const std::string& utf8);

// Writes the bytes to stdout unchanged (no newline translation). False after the message.
bool WriteStdout(const std::vector<std::uint8_t>& bytes);

}  // namespace cli
