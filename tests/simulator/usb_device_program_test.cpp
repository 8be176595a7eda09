// vuzuzod-usb-device as a process: what it says and leaves behind when it
// cannot serve the device. Serving it needs a kernel with dummy_hcd and
// gadgetfs: the kernel tests do that.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// One run's exit code and its stdout and stderr together. The code stays -1 when the program could
// not be started or did not exit normally.
struct Outcome {
    int code = -1;
    std::string output;
};

// Runs the program through the shell with stderr folded into stdout, so the message a case looks
// for is caught on whichever stream it is printed.
Outcome RunProgram(const std::string& arguments) {
    Outcome outcome;
    const std::string command = std::string(VZ_USB_DEVICE_PROGRAM) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return outcome;
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) outcome.output += buffer.data();
    const int status = ::pclose(pipe);
    // WEXITSTATUS means something only after a normal exit, so a run ended by a signal reports -1.
    outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

TEST(UsbDeviceProgramTest, WhatCannotBeServedIsSaidAndNoStateIsMade) {
    // A folder per process id keeps parallel runs of the test binary from sharing one state file.
    const fs::path folder = fs::temp_directory_path() / ("vz-usb-device-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path state = folder / "device.state";
    const fs::path notAFolder = folder / "plain-file";
    // A plain file where a folder is expected, so that mounting gadgetfs on "plain-file/gadget"
    // cannot succeed.
    std::ofstream(notAFolder) << "x";
    struct Case {
        const char* what;
        std::string arguments;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {"gadgetfs cannot be mounted", "--gadget-folder " + (notAFolder / "gadget").string(), 1,
         "vuzuzod-usb-device: cannot mount gadgetfs on "},
        {"an input report too long", "--input-report 3:TOOLONGTEXT", 2, "at most 7 characters"},
        {"an input report's position out of range", "--input-report 256:A", 2, "a position 0-255"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = RunProgram("--state " + state.string() + " " + c.arguments);
        EXPECT_EQ(outcome.code, c.code) << c.what << "\n" << outcome.output;
        EXPECT_NE(outcome.output.find(c.says), std::string::npos) << c.what << "\n" << outcome.output;
        // Checked after every case, so a state file left by any case fails that case and each
        // later one.
        EXPECT_FALSE(fs::exists(state)) << c.what << ": nothing was served, so nothing is saved";
    }
    fs::remove_all(folder);
}

}  // namespace
