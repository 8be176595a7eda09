// The VUZUZODs attached, as the chosen HID backend reaches them, and the
// one a command runs on.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "platform/translation.h"

namespace cli {

struct AttachedDevice {
    std::string path;
    bool openable = true;
    std::string hint;  // why it cannot be opened, and what helps
    std::string port;    // the USB port it is plugged in, "" when not known
    std::string serial;  // its serial number, "" when it has none
};

// A device that cannot be opened is still told for one of ours when the
// program can tell by other means (on Linux, hidapi's list of devices).
using UnopenableCheck = bool (*)(const std::string& path);

// In the backend's order, which is the order of "list". The HID library
// is loaded for the look and freed after.
std::vector<AttachedDevice> ListAttachedDevices(UnopenableCheck isVuzuzod);

// The device the command runs on: --device (a path, "port:" and a port, or
// the number in the list, counted from 1), or the only one attached. Nullopt after the message with *code
// set: none attached (3), none with that path or index, or several and
// no --device (1; the list is shown).
std::optional<std::string> ChooseDevice(const Options& options, const std::vector<AttachedDevice>& devices,
                                        int* code);

// The list as "list" prints it to stderr for a refusal.
void ShowDeviceList(const std::vector<AttachedDevice>& devices);

// Said after "No VUZUZOD found.", with the command that tells why.
// TRANSLATORS: %s is the command line to type, as it stands.
constexpr const char* kDoctorNote = N_("(%s tells why.)");
constexpr const char* kDoctorCommand = "vuzuzod-cli doctor";

// The device's number in the list as every command shows it: from 1.
inline std::size_t ShownIndex(std::size_t position) { return position + 1; }

}  // namespace cli
