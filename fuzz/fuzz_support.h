// What the harnesses share: the input as a file the system can open, the
// message boxes the system showed, and a failed invariant as a crash that
// libFuzzer keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scripted/scripted_ui.h"

namespace vzfuzz {

// The loaders take a path, as the jobs give them: each input is written to
// one file of a folder of this process's own in memory (/dev/shm, else
// TMPDIR), named name. Returns its path.
std::string WriteInputFile(const std::string& name, std::string_view bytes);

// Starts a fresh record of the scripted user interface for one run: every
// box is recorded and answered "Cancel", without the test failures that
// the scripted interface reports for boxes no script expected.
class BoxRecorder {
public:
    BoxRecorder();
    ~BoxRecorder();
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    std::vector<scripted::Ui::Box> boxes() const;
    // Forgets the boxes so far, for a second step of the same run.
    void clear();

private:
    struct Interception;
    std::unique_ptr<Interception> interception_;
};

// The title of the error box that every refusal shows.
inline constexpr const char* kErrorTitle = "Error";

// Ends the run as a crash with the reason and the boxes shown, so that
// libFuzzer saves the input.
[[noreturn]] void Fail(const std::string& what, const std::vector<scripted::Ui::Box>& boxes = {});

}  // namespace vzfuzz

#define FUZZ_CHECK(condition, boxes)                                              \
    do {                                                                          \
        if (!(condition)) ::vzfuzz::Fail("invariant failed: " #condition, boxes); \
    } while (0)
