// The command reports of the VUZUZOD, its status reply, its mode, its pages
// and the map from a region and an offset to a device address.
#pragma once

#include <cstdint>

#include "platform/translation.h"

namespace vz {

constexpr std::uint8_t CMD_WRITE = 3;
constexpr std::uint8_t CMD_READ = 4;
constexpr std::uint8_t CMD_GET_STATUS = 5;
constexpr std::uint8_t CMD_SET_PAGE = 7;
constexpr std::uint8_t CMD_SETMODE = 9;

constexpr std::uint32_t kCommandPolls = 1000;
// After CMD_SETMODE and its 1000 ms: this many more status reads, this far apart.
constexpr int kModeRereads = 4;
constexpr std::uint32_t kModeRereadMs = 500;

// Status reply: byte 4 the mode code, byte 6 the readback checksum.
constexpr int kStatusModeByte = 4;
constexpr int kStatusChecksumByte = 6;
constexpr std::uint8_t kModeCodeUserData = 12;
constexpr std::uint8_t kModeCodeUpgrade = 18;

constexpr std::uint8_t kFirmwarePage = 0;
constexpr std::uint8_t kUserPointPage = 128;

// The memory region that CMD_WRITE and CMD_READ name in their byte 2.
enum class RegionType : std::uint8_t {
    Paged = 0,       // the selected page: firmware or a database sector
    UserPoints = 2,  // the user point area
};

bool SetPage(std::uint8_t page);
enum class StatusRead {
    Ok,
    NotSent,  // the request could not be sent; nothing has been said
    NotRead,  // the reply could not be read, and the box has said so
};
// Fills the 65-byte statusBuf with the status reply.
StatusRead ReadStatus(std::uint8_t* statusBuf);
bool GetStatus(std::uint8_t* statusBuf);
bool ReadLinkMode();
bool SetMode();
// What the status line shows while a device slow to restart is asked again.
constexpr const char* kWaitingForUpgradeModeText = N_("Waiting for the VUZUZOD to switch to upgrade mode...");
// Before a download of firmware or database: a device in user data mode is
// asked into upgrade mode. False when unlinked, or when the device is not
// in upgrade mode after it (which has been said).
bool EnterUpgradeMode();
// The status line while the device restarts in upgrade mode.
constexpr const char* kModeSwitchText = N_("Waiting for the VUZUZOD to switch to upgrade mode...");
std::uint16_t RegionAddress(RegionType region, std::uint16_t offset);

}  // namespace vz
