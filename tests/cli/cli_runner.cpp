/*
 * Gives each command-line test its own scratch folder and a way to run the built program inside
 * it. Each run goes through the shell from that folder, sends stdout and stderr to log files,
 * reads them back into a Result and deletes them. Small helpers write and read files there and
 * pick point lines out of text.
 */
#include "tests/cli/cli_runner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace clitest {

// The process id keeps two builds' tests running at once apart.
Folder::Folder(const std::string& name)
    : dir_(std::filesystem::temp_directory_path() / ("vz_cli_" + std::to_string(::getpid()) + "_" + name)) {
    // A folder left behind by an earlier test with the same name and process id is cleared, so
    // each test starts empty.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
}

Folder::~Folder() { std::filesystem::remove_all(dir_); }

Result Folder::run(const std::string& arguments, const std::string& stdinFile) const {
    return runIn("", arguments, stdinFile);
}

Result Folder::runWith(const std::string& environment, const std::string& arguments) const {
    return runIn(environment, arguments, "/dev/null");
}

Result Folder::runIn(const std::string& environment, const std::string& arguments, const std::string& stdinFile) const {
    // The arguments go in unquoted, so the shell splits them and strips quotes such as those
    // around 'o{index}.txt'.
    std::string command = "cd '" + dir_.string() + "' && " + environment + " '" VZ_CLI_PATH "' " + arguments +
                          " <'" + stdinFile + "' >stdout.log 2>stderr.log";
    int status = std::system(command.c_str());
    // A run ended by a signal reports code -1.
    Result result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read("stdout.log"), read("stderr.log")};
    std::filesystem::remove(path("stdout.log"));
    std::filesystem::remove(path("stderr.log"));
    return result;
}

void Folder::write(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
}

std::string Folder::read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::uint8_t> Folder::bytes(const std::string& name) const {
    std::string text = read(name);
    return {text.begin(), text.end()};
}

std::vector<std::string> PointLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.size() == 20 && line.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos)
            lines.push_back(line);
    return lines;
}

std::string Fixture(const std::string& relative) { return std::string(VZ_TEST_DATA) + "/" + relative; }

}  // namespace clitest
