/*
 * Checks and fills in the per-device file pattern of --all --output. CheckOutputPattern refuses
 * "-", any '{' that does not start {index}, {serial} or {port}, and a pattern with none of them.
 * ExpandOutputPattern walks the pattern once, putting the device's number, or its serial or port
 * passed through Plain, in place of each part. It refuses a device whose needed serial or port is
 * empty.
 */
#include "cli/output_pattern.h"

#include <array>
#include <string_view>

#include "platform/console/console_format.h"
#include "platform/translation.h"

namespace cli {

namespace {

// The parts a '{' may start; a match needs the whole text, braces included.
constexpr std::array<std::string_view, 3> kParts = {"{index}", "{serial}", "{port}"};

// A serial number or port as part of a file name: nothing that would make
// it a folder, or a name some file system refuses.
std::string Plain(const std::string& text) {
    std::string plain;
    for (char c : text) {
        // Only ASCII letters, digits, '.', '-' and '_' stay, so "usb 1/2" becomes "usb_1_2".
        const bool keep = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                          c == '-' || c == '_';
        plain += keep ? c : '_';
    }
    // "." and ".." alone would name a folder.
    if (plain.find_first_not_of('.') == std::string::npos) plain = std::string(plain.size(), '_');
    return plain;
}

}  // namespace

bool CheckOutputPattern(const std::string& pattern, std::string* error) {
    if (pattern == "-") {
        *error = plat::Tr("--output names a file for each device; - (stdout) would take them all");
        return false;
    }
    bool named = false;
    // Each '{' is looked at in turn, and ++at steps past it; a lone '{' fails here.
    for (std::size_t at = 0; (at = pattern.find('{', at)) != std::string::npos; ++at) {
        bool known = false;
        for (std::string_view part : kParts)
            if (std::string_view(pattern).substr(at, part.size()) == part) known = true;
        if (!known) {
            // The error shows from the '{' through the next '}', or to the end when none follows:
            // "a{id}.txt" gives "{id}".
            const std::size_t close = pattern.find('}', at);
            const std::string given =
                pattern.substr(at, close == std::string::npos ? std::string::npos : close - at + 1);
            *error = console::Format(plat::Tr("--output knows {index}, {serial} and {port}, not %s"), given.c_str());
            return false;
        }
        named = true;
    }
    if (!named) {
        *error = plat::Tr(
            "--output needs {index}, {serial} or {port} in it, or every device's points would go to one file");
        return false;
    }
    return true;
}

std::optional<std::string> ExpandOutputPattern(const std::string& pattern, const PatternDevice& device,
                                               std::string* refusal) {
    std::string name;
    for (std::size_t at = 0; at < pattern.size();) {
        std::string_view rest = std::string_view(pattern).substr(at);
        if (rest.starts_with("{index}")) {
            name += std::to_string(device.number);
            // Each step skips the part's full length: 7, 8 or 6 characters.
            at += 7;
        } else if (rest.starts_with("{serial}")) {
            if (device.serial.empty()) {
                *refusal = plat::Tr("{serial}: the serial number is not known for this device");
                return std::nullopt;
            }
            name += Plain(device.serial);
            at += 8;
        } else if (rest.starts_with("{port}")) {
            if (device.port.empty()) {
                *refusal = plat::Tr("{port}: the USB port is not known for this device");
                return std::nullopt;
            }
            name += Plain(device.port);
            at += 6;
        } else {
            // Any other character, a '}' too, is copied unchanged.
            name += pattern[at++];
        }
    }
    return name;
}

}  // namespace cli
