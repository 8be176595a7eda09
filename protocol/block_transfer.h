// Moving a block of bytes to or from a region of the device in reports of
// 63 bytes, with progress on the main dialog and a checksum readback.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/translation.h"
#include "protocol/commands.h"

namespace vz {

// Which caption a block write shows.
enum class ProgressKind : std::uint8_t {
    Software = 0,
    SystemData = 1,
    UserData = 2,
};

constexpr std::uint32_t kDataPolls = 50;
constexpr std::uint32_t kDataBytesPerReport = 63;

// A request to stop a transfer between two reports, without a message: the
// program is closing and waits for the job that runs it. kNoStop: never.
using StopRequest = const std::atomic<bool>*;
constexpr StopRequest kNoStop = nullptr;

// What the status line shows once a block is sent and its check passed. A
// job of one block ends with it; a job of several blocks passes its own
// caption (or kKeepCaption) so that only its real end reads as finished.
// Shown through plat::Tr; a job's own caption is passed translated.
// TRANSLATORS: keep the blanks after the words: they clear a longer caption shown before.
constexpr const char* kBlockFinished = N_("Finished !                     ");
constexpr const char* kKeepCaption = nullptr;

// True only when the device's readback checksum matches what was sent: a
// mismatch, or a check that could not be read, has been said and is false.
bool BlockWrite(ProgressKind progressKind, RegionType region, std::uint16_t offset, const std::uint8_t* data,
                std::uint16_t length, StopRequest stop, const char* doneCaption = kBlockFinished);
bool BlockRead(RegionType region, std::uint16_t offset, std::uint8_t* dest, std::uint16_t length, StopRequest stop);
// A read that is no job of the user's (the point gauge's count when the
// device links): no caption, no bar and no box.
bool BlockReadQuietly(RegionType region, std::uint16_t offset, std::uint8_t* dest, std::uint16_t length);

// The whole part of done / total x 100, as the progress captions show it.
std::uint16_t ProgressPercent(std::uint32_t done, std::uint32_t total);

}  // namespace vz
