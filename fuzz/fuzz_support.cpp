/*
 * Writes each fuzz input to a file of this process's own, records the scripted interface's boxes
 * for one run, and ends a failed check as a crash. The folder is made on first use, under /dev/shm
 * when it is writable and the system temp folder otherwise, named by the process id, and removed
 * at a normal exit. A BoxRecorder resets the scripted interface's record when it is made and when
 * it goes, and for its lifetime holds a reporter that catches test failures from any thread. Fail
 * prints the reason and each box, then aborts.
 */
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace vzfuzz {

namespace {

// Never destroyed: the handler that removes it runs after static destructors.
const std::filesystem::path& InputFolder() {
    // The lambda runs once per process, so every input of the run shares one folder.
    static const auto* folder = [] {
        std::filesystem::path base = "/dev/shm";
        if (access(base.c_str(), W_OK) != 0) base = std::filesystem::temp_directory_path();
        auto* own = new std::filesystem::path(base / ("vz-fuzz-" + std::to_string(getpid())));
        std::filesystem::create_directories(*own);
        // Left behind by a crash; a clean end takes it away.
        std::atexit([] { std::filesystem::remove_all(InputFolder()); });
        return own;
    }();
    return *folder;
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        // A short write is resumed from the first byte not yet written; a result of zero or an
        // error ends the run.
        if (written <= 0) Fail("cannot write the input file");
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

std::string WriteInputFile(const std::string& name, std::string_view bytes) {
    std::string path = (InputFolder() / name).string();
    // O_TRUNC matters because a harness reuses one name for every input: the file from the
    // previous run is overwritten, not appended to.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) Fail("cannot create " + path);
    WriteAll(fd, bytes);
    ::close(fd);
    return path;
}

struct BoxRecorder::Interception {
    // Declared before the reporter, so the array exists when the reporter is given its address and
    // is destroyed after it.
    testing::TestPartResultArray failures;
    testing::ScopedFakeTestPartResultReporter reporter{
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures};
};

// Reset at both ends, so boxes() gives only what this run showed.
BoxRecorder::BoxRecorder() : interception_(std::make_unique<Interception>()) { scripted::Ui::instance().reset(); }

BoxRecorder::~BoxRecorder() { scripted::Ui::instance().reset(); }

std::vector<scripted::Ui::Box> BoxRecorder::boxes() const { return scripted::Ui::instance().boxes(); }

void BoxRecorder::clear() { scripted::Ui::instance().reset(); }

void Fail(const std::string& what, const std::vector<scripted::Ui::Box>& boxes) {
    std::fprintf(stderr, "\n%s\n", what.c_str());
    for (const scripted::Ui::Box& box : boxes)
        std::fprintf(stderr, "  box \"%s\": %s\n", box.title.c_str(), box.text.c_str());
    // abort rather than exit, so libFuzzer counts the run as a crash and keeps its input.
    std::abort();
}

}  // namespace vzfuzz
