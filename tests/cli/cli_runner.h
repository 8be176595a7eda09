// Runs the built vuzuzod-cli in a folder of its own, stdin from /dev/null,
// and keeps what it wrote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace clitest {

struct Result {
    int code;
    std::string out, err;
};

class Folder {
public:
    explicit Folder(const std::string& name);
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // Runs vuzuzod-cli with the arguments (shell words) in the folder; stdin
    // is the file named (in the folder), or empty.
    Result run(const std::string& arguments, const std::string& stdinFile = "/dev/null") const;
    // The same, with environment variables given as shell words ("A=1 B=2").
    Result runWith(const std::string& environment, const std::string& arguments) const;
    // Runs it with --simulate on the folder's device state file.
    Result sim(const std::string& arguments) const { return run("--simulate dev.state " + arguments); }

    std::filesystem::path path(const std::string& name) const { return dir_ / name; }
    void write(const std::string& name, const std::string& text) const;
    std::string read(const std::string& name) const;
    std::vector<std::uint8_t> bytes(const std::string& name) const;

private:
    Result runIn(const std::string& environment, const std::string& arguments, const std::string& stdinFile) const;
    std::filesystem::path dir_;
};

std::string Fixture(const std::string& relative);  // a file under tests/

// The point lines of a user point file, in file order.
std::vector<std::string> PointLines(const std::string& text);

}  // namespace clitest
