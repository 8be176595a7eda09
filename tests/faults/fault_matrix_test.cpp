// The fault matrix: each job of the main dialog against a simulated VUZUZOD
// that fails in one way at one place. Every row says what the user is told,
// what the job leaves on the device, how long the system asked to wait and
// how the link stands once the dialog has handled its messages; the fixture
// also checks the rest of the device's memory and the user's files.
//
// Report indexes count the reports the device received in the job, from 0.
// With the device linked in upgrade mode (18) a firmware or database
// download is: 0 CMD_SET_PAGE, 1 CMD_WRITE, 2-522 data, 523 CMD_GET_STATUS,
// and 524 reports more for each further sector. "Write User Data" of 100
// points onto 700 is: 0 CMD_READ (the count), 1 CMD_SET_PAGE, 2 CMD_WRITE,
// 3-18 data, 19 CMD_GET_STATUS, then the count alone at 20-23, then the two
// CMD_READs that check both (24, 25). "Read User Data" is two CMD_READs, the
// count and the 700 records (feature reads 1-112); "Erase" is 0 CMD_READ,
// 1 CMD_SET_PAGE, 2 CMD_WRITE, 3 data, 4 CMD_GET_STATUS.
#include <gtest/gtest.h>

#include <string>

#include "tests/faults/fault_fixture.h"

namespace vztest {
namespace {

// --- what the user sees --------------------------------------------------------

const std::string kRemark = "Please do NOT unplug the USB cable until the message <Finished!> appears in the display.";
// The second box of every firmware row that gets past the link check. It appears even when report
// 0 fails, so it is shown before the first report goes out. When the dialog links a device
// answering an unknown mode, neither it nor kRemark is shown.
const std::string kGerman = "Loaded Software - VER:3.1 GERMAN";
// The database download's counterpart of kGerman. It is the second box, after kRemark and before
// any report is sent.
const std::string kVersion = "System Data Version : 31/12/2008 - 23:59:59";
// The erase question, asked only once the count has been read. A failure of report 0 (the
// CMD_READ) shows kReadHeader without it. A failure at report 1 shows it first, then kSetPage. Its
// 700 matches kOld. When the count is above 819, DeleteBeyond takes its place.
const std::string kDelete = "Delete ALL User Data ?\nAll 700 user points will be lost.";

// Shown when a CMD_SET_PAGE report fails. That is report 0 of a download linked in 18, or report 1
// of an erase. In a user point write it is report 1 for the points and report 20 for the count.
const std::string kSetPage = "Error sending CMD_SET_PAGE command.";
// Shown when a CMD_WRITE header fails. In a download, report 525 is the second sector's header:
// 524 reports per sector plus 1. The row for it expects Stopped(2) and one whole sector stored.
const std::string kWriteHeader = "Error sending CMD_WRITE command.";
// Shown when a CMD_READ cannot be sent. In a write this happens at report 0, which reads the
// count; nothing is picked or written. It also happens at report 24, the first check read, after
// all 800 points are stored.
const std::string kReadHeader = "Error sending CMD_READ command.";
// Only for downloads that start in user data mode, when report 0 (CMD_SETMODE) fails. Nothing is
// stored. If the report just never completes, the device stays linked in USER DATA MODE.
const std::string kSetModeUnsent = "Error sending CMD_SETMODE command.";
// One box for any data report that fails, whichever of the 521 per sector it is. How many bytes
// the device already holds depends on where the failure comes; kChunk shows the arithmetic.
const std::string kData = "Error writing data.";
// Shown when the reply to a CMD_READ cannot be read (feature read failures). In a read job this
// holds for any of the feature reads 0 to 112. In a write it holds for read 0, the count, and for
// reads 3, 18 and 19, which come with kNotReadBack.
const std::string kReply = "Error reading CMD_READ reply.";
// Shown when the status reply cannot be read. In a download linked in 18, feature read n is the
// status of sector n+1. For example, read 6 gives Stopped(7) with all 7 sectors stored.
const std::string kStatusReply = "Error reading CMD_GET_STATUS reply.";
// The status command failed after all the data was sent, so the data itself is stored. A download
// keeps kPage and an erase leaves 0. A write failing at report 19 still shows 700 points, because
// the count has not been rewritten yet.
const std::string kUnchecked =
    "Error sending CMD_GET_STATUS command.\nThe data was sent, but the VUZUZOD's check of it could not be read.";
// The mode read after CMD_SETMODE failed, so no download report follows and nothing is stored. The
// time includes kModeSwitch, because that wait comes before this report. A report that never
// completes leaves the caption at kNotRead; an unplug leaves it unlinked.
const std::string kModeUnasked =
    "Error sending CMD_GET_STATUS command.\nThe VUZUZOD's mode after the switch to upgrade mode is not known, so "
    "nothing was sent. Re-plug the USB cable and try again.";
// The ShortCount fault (a report saying 64 bytes were written) shows this box, yet every such row
// still expects the job's success words and the full data stored: kPage, 7 sectors, 800 points or
// an erase to 0. No time is asked for.
const std::string kWriteFail = "WriteFail";
// Shown for a wrong checksum in the status reply and for another program's status arriving
// mid-block. With a wrong checksum the whole sector was stored anyway. With the other program's
// status, only 260 chunks are stored.
const std::string kChecksum =
    "Write operation failed: the checksum calculated from a readback does not match the checksum for the data "
    "written.";
// Follows a failure before the count is rewritten: reports 1 to 19, status read 1, or a bad
// checksum. The device keeps its 700 points, matching kOld.
const std::string kKept = "The VUZUZOD kept its 700 points; none of the file's points were added.";
// Follows a failure during the count's own write, reports 20 to 23, or a failed status read 2. Its
// two numbers match kOld and kBoth. A failure at the count's data report (22) leaves 700, while
// one at its CMD_GET_STATUS (23) leaves 800.
const std::string kUncertain =
    "The file's points were written, but their count may not have been stored: the VUZUZOD holds 700 or 800 "
    "points.\nRead User Data tells which.";
// Follows a failure from report 24 on, or a failed read of a check reply. The device already holds
// kBoth, 800 points.
const std::string kNotReadBack =
    "The file's points were written, but could not be read back to check them.\nRead User Data shows what the "
    "VUZUZOD holds.";
// 100 points to 720: the refusal with its numbers, and the offer of the
// first 99, which the matrix answers OK.
const std::string kTooMany =
    "Don't exceed the maximum number of User Points\nThe file has 100 user points; the VUZUZOD holds 720 of 819 and "
    "has room for 99 more.\nNothing was written.\n\nWrite the first 99 points of the file instead? Cancel writes "
    "nothing.";
// What a user point job shows when the dialog links a device answering 18. Nothing is read or
// written, no file dialog opens, and the caption stays UPGRADE MODE.
const std::string kReplug =
    "For more stable communication linkage \n Please re-plugin usb connection\n(The VUZUZOD stays in upgrade mode "
    "after a Software or System Data upgrade.)";

// Firmware rows show it after any failure from the download's CMD_WRITE on. They do not show it
// when report 0's CMD_SET_PAGE fails, or when the mode switch before the download fails. The
// database download shows Stopped(1) even when CMD_SET_PAGE fails.
const std::string kFirmwareAgain =
    "The Software download did not finish.\nThe VUZUZOD needs the whole download again: re-plug it and press "
    "Software/Language.";

// The sector number counts from 1. For a report failure linked in 18, it is at / 524 + 1; for
// example, at = 6 * 524 + 522 gives 7. For a failed status read, it is at + 1.
std::string Stopped(int sector) {
    return "The System Data download stopped at sector " + std::to_string(sector) +
           " of 7.\nThe VUZUZOD needs the whole download again: re-plug it and press System Data.";
}
// Shown when the device still answers a code other than 18 after CMD_SETMODE, once kModeWait's
// re-reads are spent. The caption afterwards is USER DATA MODE for 12 and the UNKNOWN MODE caption
// with the code for any other.
std::string NotSwitched(int code) {
    return "The VUZUZOD did not switch to upgrade mode (it answers mode code " + std::to_string(code) +
           ").\nNothing was sent. Re-plug the USB cable and try again.";
}
// Shown alone when the dialog links a device answering neither 12 nor 18. No kRemark appears,
// nothing is stored and no file dialog opens. The caption carries the same code.
std::string UnknownMode(int code) {
    return "The VUZUZOD answers an unknown mode (code " + std::to_string(code) +
           "), so nothing was done.\nRe-plug the USB cable and try again.";
}
// The 819 cap applies to the count read at the start. The device's count is left as it was, so
// stored equals the reported count. Within the cap, 720 plus a 100-point file is refused with
// kTooMany; answering OK writes the first 99, leaving 720 + 99 = 819.
std::string Beyond(int count, const char* outcome) {
    return "The VUZUZOD reports " + std::to_string(count) + " user points, more than the 819 it can hold. " + outcome;
}
// Replaces kDelete when the count is above 819. The matrix answers it OK and the erase still goes
// through: done, with 0 stored.
std::string DeleteBeyond(int count) {
    return "Delete ALL User Data ?\nThe VUZUZOD's count of user points (" + std::to_string(count) +
           ") is beyond what it can hold.";
}

// --- the link afterwards ---------------------------------------------------------

constexpr const char* kUser = "USER DATA MODE";
// The caption after every download row that starts sending, unless the cable was pulled.
constexpr const char* kUpgrade = "UPGRADE MODE";
// The caption when the mode read after CMD_SETMODE never completes or its reply fails. The device
// stays linked, but its mode is unknown.
constexpr const char* kNotRead = "MODE NOT READ";
// A null caption means unlinked. Every Unplug row expects it, whatever the job.
constexpr const char* kUnlinked = nullptr;

// --- time asked for, in ms -------------------------------------------------------

// What the transport asks for is the time-out of each wait on a report's
// write: its whole budget (1000 ms for a command, 50 ms for data), taken in
// waits of at most 100 ms.
// A report that never completes: each try waits its whole budget, and is
// tried twice; a data report is handed to the transport twice.
constexpr std::uint32_t kCommandStall = 2 * 1000;
// Two tries, each handed to the transport twice, each waiting the whole 50 ms: 2 * 2 * 50 = 200
// ms. A data report completing with an error costs the same in the rows.
constexpr std::uint32_t kDataStall = 2 * 2 * 50;
// A report that completes with an error ends its try at the first wait.
constexpr std::uint32_t kCommandError = 2 * 100;
// The report the cable took ends at its first wait; its retry, and
// everything after it, fail at once.
constexpr std::uint32_t kCutCommand = 100;
// The cable takes the data report during its first wait, which its 50 ms budget caps. Nothing
// afterwards asks for time.
constexpr std::uint32_t kCutData = 50;
// A report that completes late, within its budget: one wait.
constexpr std::uint32_t kLateCommand = 100;
// The Stall fault completes on its kStallPolls-th poll, still within the first wait, so one wait
// is asked for. The StallPastPolls and ThroughDuringCancel rows also expect 50 ms for a data
// report.
constexpr std::uint32_t kLateData = 50;
// The wait after CMD_SETMODE, and the re-reads of a device slow to switch.
constexpr std::uint32_t kModeSwitch = 1000;
// The 1000 ms wait after CMD_SETMODE plus four re-reads of 500 ms each gives 3000 ms before
// NotSwitched is shown.
constexpr std::uint32_t kModeGiveUp = 1000 + 4 * 500;

// --- bytes and counts left on the device ---------------------------------------

constexpr int kPage = 0x8000;
// Data bytes per report. A sector of kPage (32768) bytes takes reports 2 to 522, 521 in all: 520
// full chunks (32760 bytes) plus 8. So a failure at report 522 leaves 520 * kChunk, and one at 523
// leaves the whole page.
constexpr int kChunk = 63;
// The count the device holds before every user point job; rows that change nothing expect it back.
constexpr int kOld = 700;
// kOld plus the file's 100 points, which is what a fault-free write leaves.
constexpr int kBoth = 800;

// Short names so each row fits on one line of the table.
constexpr Job FW = Job::Firmware, DB = Job::Database, WR = Job::WritePoints, RD = Job::ReadPoints, ER = Job::Erase;
// Only download rows are linked in 18. User point jobs meet mode 18 only through ModeAtLink, whose
// at, not linkedIn, sets the code the device answers.
constexpr std::uint8_t kInUser = 12, kInUpgrade = 18;
using F = Fault;

// clang-format off
const Case kMatrix[] = {
    // job, linked in, fault, where,            boxes,                                        done, stored,       waited ms,     mode after, picks file
    {FW, kInUpgrade, F::None, 0,                {{kRemark, kGerman}, true, kPage, 0, kUpgrade}},
    {FW, kInUpgrade, F::Unplug, 0,              {{kRemark, kGerman, kSetPage}, false, 0, kCutCommand, kUnlinked}},
    {FW, kInUpgrade, F::Unplug, 1,              {{kRemark, kGerman, kWriteHeader, kFirmwareAgain}, false, 0, kCutCommand, kUnlinked}},
    {FW, kInUpgrade, F::Unplug, 2,              {{kRemark, kGerman, kData, kFirmwareAgain}, false, 0, kCutData, kUnlinked}},
    {FW, kInUpgrade, F::Unplug, 3,              {{kRemark, kGerman, kData, kFirmwareAgain}, false, kChunk, kCutData, kUnlinked}},
    {FW, kInUpgrade, F::Unplug, 262,            {{kRemark, kGerman, kData, kFirmwareAgain}, false, 260 * kChunk, kCutData, kUnlinked}},
    {FW, kInUpgrade, F::Unplug, 522,            {{kRemark, kGerman, kData, kFirmwareAgain}, false, 520 * kChunk, kCutData, kUnlinked}},
    {FW, kInUpgrade, F::Unplug, 523,            {{kRemark, kGerman, kUnchecked, kFirmwareAgain}, false, kPage, kCutCommand, kUnlinked}},
    {FW, kInUpgrade, F::Never, 0,               {{kRemark, kGerman, kSetPage}, false, 0, kCommandStall, kUpgrade}},
    {FW, kInUpgrade, F::Never, 1,               {{kRemark, kGerman, kWriteHeader, kFirmwareAgain}, false, 0, kCommandStall, kUpgrade}},
    {FW, kInUpgrade, F::Never, 2,               {{kRemark, kGerman, kData, kFirmwareAgain}, false, 0, kDataStall, kUpgrade}},
    {FW, kInUpgrade, F::Never, 262,             {{kRemark, kGerman, kData, kFirmwareAgain}, false, 260 * kChunk, kDataStall, kUpgrade}},
    {FW, kInUpgrade, F::Never, 522,             {{kRemark, kGerman, kData, kFirmwareAgain}, false, 520 * kChunk, kDataStall, kUpgrade}},
    {FW, kInUpgrade, F::Never, 523,             {{kRemark, kGerman, kUnchecked, kFirmwareAgain}, false, kPage, kCommandStall, kUpgrade}},
    {FW, kInUpgrade, F::CompleteWithError, 1,   {{kRemark, kGerman, kWriteHeader, kFirmwareAgain}, false, 0, kCommandError, kUpgrade}},
    {FW, kInUpgrade, F::CompleteWithError, 262, {{kRemark, kGerman, kData, kFirmwareAgain}, false, 260 * kChunk, kDataStall, kUpgrade}},
    {FW, kInUpgrade, F::Stall, 262,             {{kRemark, kGerman}, true, kPage, kLateData, kUpgrade}},
    {FW, kInUpgrade, F::StallPastPolls, 262,    {{kRemark, kGerman}, true, kPage, 50, kUpgrade}},
    {FW, kInUpgrade, F::ThroughDuringCancel, 262, {{kRemark, kGerman}, true, kPage, 50, kUpgrade}},
    {FW, kInUpgrade, F::ShortCount, 262,        {{kRemark, kGerman, kWriteFail}, true, kPage, 0, kUpgrade}},
    {FW, kInUpgrade, F::FailRead, 0,            {{kRemark, kGerman, kStatusReply, kFirmwareAgain}, false, kPage, 0, kUpgrade}},
    {FW, kInUpgrade, F::WrongChecksum, 1,       {{kRemark, kGerman, kChecksum, kFirmwareAgain}, false, kPage, 0, kUpgrade}},
    // Another program's status in the middle of the data: the device drops the rest of the block.
    {FW, kInUpgrade, F::OtherProgramStatus, 262, {{kRemark, kGerman, kChecksum, kFirmwareAgain}, false, 260 * kChunk, 0, kUpgrade}},
    // From user data mode: 0 CMD_SETMODE, 1 CMD_GET_STATUS, then the download from 2 on.
    {FW, kInUser, F::None, 0,                   {{kRemark, kGerman}, true, kPage, kModeSwitch, kUpgrade}},
    {FW, kInUser, F::Unplug, 0,                 {{kRemark, kGerman, kSetModeUnsent}, false, 0, kCutCommand, kUnlinked}},
    {FW, kInUser, F::Unplug, 1,                 {{kRemark, kGerman, kModeUnasked}, false, 0, kModeSwitch + kCutCommand, kUnlinked}},
    {FW, kInUser, F::Never, 0,                  {{kRemark, kGerman, kSetModeUnsent}, false, 0, kCommandStall, kUser}},
    {FW, kInUser, F::Never, 1,                  {{kRemark, kGerman, kModeUnasked}, false, 0, kModeSwitch + kCommandStall, kNotRead}},
    {FW, kInUser, F::FailRead, 0,               {{kRemark, kGerman, kStatusReply}, false, 0, kModeSwitch, kNotRead}},
    {FW, kInUser, F::FailRead, 1,               {{kRemark, kGerman, kStatusReply, kFirmwareAgain}, false, kPage, kModeSwitch, kUpgrade}},
    {FW, kInUser, F::ModeAfterSetMode, 18,      {{kRemark, kGerman}, true, kPage, kModeSwitch, kUpgrade}},
    {FW, kInUser, F::ModeAfterSetMode, 12,      {{kRemark, kGerman, NotSwitched(12)}, false, 0, kModeGiveUp, kUser}},
    {FW, kInUser, F::ModeAfterSetMode, 0,       {{kRemark, kGerman, NotSwitched(0)}, false, 0, kModeGiveUp, "UNKNOWN MODE (code 0)"}},
    {FW, kInUser, F::ModeAfterSetMode, 13,      {{kRemark, kGerman, NotSwitched(13)}, false, 0, kModeGiveUp, "UNKNOWN MODE (code 13)"}},
    {FW, kInUser, F::ModeAfterSetMode, 17,      {{kRemark, kGerman, NotSwitched(17)}, false, 0, kModeGiveUp, "UNKNOWN MODE (code 17)"}},
    {FW, kInUser, F::ModeAfterSetMode, 19,      {{kRemark, kGerman, NotSwitched(19)}, false, 0, kModeGiveUp, "UNKNOWN MODE (code 19)"}},
    {FW, kInUser, F::ModeAfterSetMode, 255,     {{kRemark, kGerman, NotSwitched(255)}, false, 0, kModeGiveUp, "UNKNOWN MODE (code 255)"}},

    // job, linked in, fault, where,            boxes,                                        done, stored,       waited ms,     mode after, picks file
    {DB, kInUpgrade, F::None, 0,                {{kRemark, kVersion}, true, 7 * kPage, 0, kUpgrade}},
    {DB, kInUpgrade, F::Unplug, 0,              {{kRemark, kVersion, kSetPage, Stopped(1)}, false, 0, kCutCommand, kUnlinked}},
    {DB, kInUpgrade, F::Unplug, 1,              {{kRemark, kVersion, kWriteHeader, Stopped(1)}, false, 0, kCutCommand, kUnlinked}},
    {DB, kInUpgrade, F::Unplug, 2,              {{kRemark, kVersion, kData, Stopped(1)}, false, 0, kCutData, kUnlinked}},
    {DB, kInUpgrade, F::Unplug, 3,              {{kRemark, kVersion, kData, Stopped(1)}, false, kChunk, kCutData, kUnlinked}},
    {DB, kInUpgrade, F::Unplug, 262,            {{kRemark, kVersion, kData, Stopped(1)}, false, 260 * kChunk, kCutData, kUnlinked}},
    {DB, kInUpgrade, F::Unplug, 522,            {{kRemark, kVersion, kData, Stopped(1)}, false, 520 * kChunk, kCutData, kUnlinked}},
    {DB, kInUpgrade, F::Unplug, 523,            {{kRemark, kVersion, kUnchecked, Stopped(1)}, false, kPage, kCutCommand, kUnlinked}},
    {DB, kInUpgrade, F::Unplug, 525,            {{kRemark, kVersion, kWriteHeader, Stopped(2)}, false, kPage, kCutCommand, kUnlinked}},
    {DB, kInUpgrade, F::Unplug, 6 * 524 + 522,  {{kRemark, kVersion, kData, Stopped(7)}, false, 6 * kPage + 520 * kChunk, kCutData, kUnlinked}},
    {DB, kInUpgrade, F::Never, 262,             {{kRemark, kVersion, kData, Stopped(1)}, false, 260 * kChunk, kDataStall, kUpgrade}},
    {DB, kInUpgrade, F::Never, 525,             {{kRemark, kVersion, kWriteHeader, Stopped(2)}, false, kPage, kCommandStall, kUpgrade}},
    {DB, kInUpgrade, F::CompleteWithError, 1,   {{kRemark, kVersion, kWriteHeader, Stopped(1)}, false, 0, kCommandError, kUpgrade}},
    {DB, kInUpgrade, F::Stall, 262,             {{kRemark, kVersion}, true, 7 * kPage, kLateData, kUpgrade}},
    {DB, kInUpgrade, F::StallPastPolls, 2000,   {{kRemark, kVersion}, true, 7 * kPage, 50, kUpgrade}},
    {DB, kInUpgrade, F::ThroughDuringCancel, 262, {{kRemark, kVersion}, true, 7 * kPage, 50, kUpgrade}},
    {DB, kInUpgrade, F::ShortCount, 262,        {{kRemark, kVersion, kWriteFail}, true, 7 * kPage, 0, kUpgrade}},
    {DB, kInUpgrade, F::FailRead, 0,            {{kRemark, kVersion, kStatusReply, Stopped(1)}, false, kPage, 0, kUpgrade}},
    {DB, kInUpgrade, F::FailRead, 6,            {{kRemark, kVersion, kStatusReply, Stopped(7)}, false, 7 * kPage, 0, kUpgrade}},
    {DB, kInUpgrade, F::WrongChecksum, 1,       {{kRemark, kVersion, kChecksum, Stopped(1)}, false, kPage, 0, kUpgrade}},
    {DB, kInUpgrade, F::OtherProgramStatus, 262, {{kRemark, kVersion, kChecksum, Stopped(1)}, false, 260 * kChunk, 0, kUpgrade}},
    {DB, kInUser, F::None, 0,                   {{kRemark, kVersion}, true, 7 * kPage, kModeSwitch, kUpgrade}},
    {DB, kInUser, F::Unplug, 1,                 {{kRemark, kVersion, kModeUnasked}, false, 0, kModeSwitch + kCutCommand, kUnlinked}},
    {DB, kInUser, F::FailRead, 0,               {{kRemark, kVersion, kStatusReply}, false, 0, kModeSwitch, kNotRead}},
    {DB, kInUser, F::ModeAfterSetMode, 18,      {{kRemark, kVersion}, true, 7 * kPage, kModeSwitch, kUpgrade}},
    {DB, kInUser, F::ModeAfterSetMode, 12,      {{kRemark, kVersion, NotSwitched(12)}, false, 0, kModeGiveUp, kUser}},
    {DB, kInUser, F::ModeAfterSetMode, 0,       {{kRemark, kVersion, NotSwitched(0)}, false, 0, kModeGiveUp, "UNKNOWN MODE (code 0)"}},
    {DB, kInUser, F::ModeAfterSetMode, 13,      {{kRemark, kVersion, NotSwitched(13)}, false, 0, kModeGiveUp, "UNKNOWN MODE (code 13)"}},
    {DB, kInUser, F::ModeAfterSetMode, 17,      {{kRemark, kVersion, NotSwitched(17)}, false, 0, kModeGiveUp, "UNKNOWN MODE (code 17)"}},
    {DB, kInUser, F::ModeAfterSetMode, 19,      {{kRemark, kVersion, NotSwitched(19)}, false, 0, kModeGiveUp, "UNKNOWN MODE (code 19)"}},
    {DB, kInUser, F::ModeAfterSetMode, 255,     {{kRemark, kVersion, NotSwitched(255)}, false, 0, kModeGiveUp, "UNKNOWN MODE (code 255)"}},

    // job, linked in, fault, where,            boxes,                                        done, stored,       waited ms,     mode after, picks file
    {WR, kInUser, F::None, 0,                   {{}, true, kBoth, 0, kUser}},
    {WR, kInUser, F::Unplug, 0,                 {{kReadHeader}, false, kOld, kCutCommand, kUnlinked, false}},
    {WR, kInUser, F::Unplug, 1,                 {{kSetPage, kKept}, false, kOld, kCutCommand, kUnlinked}},
    {WR, kInUser, F::Unplug, 2,                 {{kWriteHeader, kKept}, false, kOld, kCutCommand, kUnlinked}},
    {WR, kInUser, F::Unplug, 3,                 {{kData, kKept}, false, kOld, kCutData, kUnlinked}},
    {WR, kInUser, F::Unplug, 10,                {{kData, kKept}, false, kOld, kCutData, kUnlinked}},
    {WR, kInUser, F::Unplug, 18,                {{kData, kKept}, false, kOld, kCutData, kUnlinked}},
    {WR, kInUser, F::Unplug, 19,                {{kUnchecked, kKept}, false, kOld, kCutCommand, kUnlinked}},
    {WR, kInUser, F::Unplug, 20,                {{kSetPage, kUncertain}, false, kOld, kCutCommand, kUnlinked}},
    {WR, kInUser, F::Unplug, 21,                {{kWriteHeader, kUncertain}, false, kOld, kCutCommand, kUnlinked}},
    {WR, kInUser, F::Unplug, 22,                {{kData, kUncertain}, false, kOld, kCutData, kUnlinked}},
    {WR, kInUser, F::Unplug, 23,                {{kUnchecked, kUncertain}, false, kBoth, kCutCommand, kUnlinked}},
    {WR, kInUser, F::Unplug, 24,                {{kReadHeader, kNotReadBack}, false, kBoth, kCutCommand, kUnlinked}},
    {WR, kInUser, F::Never, 0,                  {{kReadHeader}, false, kOld, kCommandStall, kUser, false}},
    {WR, kInUser, F::Never, 3,                  {{kData, kKept}, false, kOld, kDataStall, kUser}},
    {WR, kInUser, F::Never, 18,                 {{kData, kKept}, false, kOld, kDataStall, kUser}},
    {WR, kInUser, F::Never, 19,                 {{kUnchecked, kKept}, false, kOld, kCommandStall, kUser}},
    {WR, kInUser, F::Never, 21,                 {{kWriteHeader, kUncertain}, false, kOld, kCommandStall, kUser}},
    {WR, kInUser, F::Never, 24,                 {{kReadHeader, kNotReadBack}, false, kBoth, kCommandStall, kUser}},
    {WR, kInUser, F::CompleteWithError, 10,     {{kData, kKept}, false, kOld, kDataStall, kUser}},
    {WR, kInUser, F::Stall, 10,                 {{}, true, kBoth, kLateData, kUser}},
    {WR, kInUser, F::StallPastPolls, 10,        {{}, true, kBoth, 50, kUser}},
    {WR, kInUser, F::ThroughDuringCancel, 10,   {{}, true, kBoth, 50, kUser}},
    {WR, kInUser, F::ShortCount, 10,            {{kWriteFail}, true, kBoth, 0, kUser}},
    {WR, kInUser, F::FailRead, 0,               {{kReply}, false, kOld, 0, kUser, false}},
    {WR, kInUser, F::FailRead, 1,               {{kStatusReply, kKept}, false, kOld, 0, kUser}},
    {WR, kInUser, F::FailRead, 2,               {{kStatusReply, kUncertain}, false, kBoth, 0, kUser}},
    {WR, kInUser, F::FailRead, 3,               {{kReply, kNotReadBack}, false, kBoth, 0, kUser}},
    {WR, kInUser, F::FailRead, 18,              {{kReply, kNotReadBack}, false, kBoth, 0, kUser}},
    {WR, kInUser, F::FailRead, 19,              {{kReply, kNotReadBack}, false, kBoth, 0, kUser}},
    {WR, kInUser, F::WrongChecksum, 1,          {{kChecksum, kKept}, false, kOld, 0, kUser}},
    {WR, kInUser, F::OtherProgramStatus, 4,     {{kChecksum, kKept}, false, kOld, 0, kUser}},
    {WR, kInUser, F::DeviceCount, 720,          {{kTooMany}, true, 819, 0, kUser}},
    {WR, kInUser, F::DeviceCount, 820,          {{Beyond(820, "Nothing was written.")}, false, 820, 0, kUser, false}},
    {WR, kInUser, F::DeviceCount, 3277,         {{Beyond(3277, "Nothing was written.")}, false, 3277, 0, kUser, false}},
    {WR, kInUser, F::DeviceCount, 65535,        {{Beyond(65535, "Nothing was written.")}, false, 65535, 0, kUser, false}},

    // job, linked in, fault, where,            boxes,                                        done, stored,       waited ms,     mode after, picks file
    {RD, kInUser, F::None, 0,                   {{}, true, kOld, 0, kUser}},
    {RD, kInUser, F::Unplug, 0,                 {{kReadHeader}, false, kOld, kCutCommand, kUnlinked, false}},
    {RD, kInUser, F::Unplug, 1,                 {{kReadHeader}, false, kOld, kCutCommand, kUnlinked, false}},
    {RD, kInUser, F::Never, 1,                  {{kReadHeader}, false, kOld, kCommandStall, kUser, false}},
    {RD, kInUser, F::CompleteWithError, 0,      {{kReadHeader}, false, kOld, kCommandError, kUser, false}},
    {RD, kInUser, F::Stall, 1,                  {{}, true, kOld, kLateCommand, kUser}},
    {RD, kInUser, F::FailRead, 0,               {{kReply}, false, kOld, 0, kUser, false}},
    {RD, kInUser, F::FailRead, 1,               {{kReply}, false, kOld, 0, kUser, false}},
    {RD, kInUser, F::FailRead, 56,              {{kReply}, false, kOld, 0, kUser, false}},
    {RD, kInUser, F::FailRead, 112,             {{kReply}, false, kOld, 0, kUser, false}},
    {RD, kInUser, F::DeviceCount, 820,          {{Beyond(820, "Nothing was read.")}, false, 820, 0, kUser, false}},
    {RD, kInUser, F::DeviceCount, 3277,         {{Beyond(3277, "Nothing was read.")}, false, 3277, 0, kUser, false}},
    {RD, kInUser, F::DeviceCount, 65535,        {{Beyond(65535, "Nothing was read.")}, false, 65535, 0, kUser, false}},

    // job, linked in, fault, where,            boxes,                                        done, stored,       waited ms,     mode after, picks file
    {ER, kInUser, F::None, 0,                   {{kDelete}, true, 0, 0, kUser, false}},
    {ER, kInUser, F::Unplug, 0,                 {{kReadHeader}, false, kOld, kCutCommand, kUnlinked, false}},
    {ER, kInUser, F::Unplug, 1,                 {{kDelete, kSetPage}, false, kOld, kCutCommand, kUnlinked, false}},
    {ER, kInUser, F::Unplug, 2,                 {{kDelete, kWriteHeader}, false, kOld, kCutCommand, kUnlinked, false}},
    {ER, kInUser, F::Unplug, 3,                 {{kDelete, kData}, false, kOld, kCutData, kUnlinked, false}},
    {ER, kInUser, F::Unplug, 4,                 {{kDelete, kUnchecked}, false, 0, kCutCommand, kUnlinked, false}},
    {ER, kInUser, F::Never, 2,                  {{kDelete, kWriteHeader}, false, kOld, kCommandStall, kUser, false}},
    {ER, kInUser, F::Never, 3,                  {{kDelete, kData}, false, kOld, kDataStall, kUser, false}},
    {ER, kInUser, F::FailRead, 0,               {{kReply}, false, kOld, 0, kUser, false}},
    {ER, kInUser, F::FailRead, 1,               {{kDelete, kStatusReply}, false, 0, 0, kUser, false}},
    {ER, kInUser, F::ShortCount, 3,             {{kDelete, kWriteFail}, true, 0, 0, kUser, false}},
    {ER, kInUser, F::WrongChecksum, 1,          {{kDelete, kChecksum}, false, 0, 0, kUser, false}},
    {ER, kInUser, F::DeviceCount, 820,          {{DeleteBeyond(820)}, true, 0, 0, kUser, false}},
    {ER, kInUser, F::DeviceCount, 65535,        {{DeleteBeyond(65535)}, true, 0, 0, kUser, false}},

    // The mode the device answers when the dialog links it: the user point
    // jobs run in 12 alone, the downloads in 12 (after CMD_SETMODE) and 18.
    // job, linked in, fault, where,            boxes,                                        done, stored,       waited ms,     mode after, picks file
    {FW, kInUser, F::ModeAtLink, 0,             {{UnknownMode(0)}, false, 0, 0, "UNKNOWN MODE (code 0)", false}},
    {FW, kInUser, F::ModeAtLink, 12,            {{kRemark, kGerman}, true, kPage, kModeSwitch, kUpgrade}},
    {FW, kInUser, F::ModeAtLink, 13,            {{UnknownMode(13)}, false, 0, 0, "UNKNOWN MODE (code 13)", false}},
    {FW, kInUser, F::ModeAtLink, 17,            {{UnknownMode(17)}, false, 0, 0, "UNKNOWN MODE (code 17)", false}},
    {FW, kInUser, F::ModeAtLink, 18,            {{kRemark, kGerman}, true, kPage, 0, kUpgrade}},
    {FW, kInUser, F::ModeAtLink, 19,            {{UnknownMode(19)}, false, 0, 0, "UNKNOWN MODE (code 19)", false}},
    {FW, kInUser, F::ModeAtLink, 255,           {{UnknownMode(255)}, false, 0, 0, "UNKNOWN MODE (code 255)", false}},
    {DB, kInUser, F::ModeAtLink, 0,             {{UnknownMode(0)}, false, 0, 0, "UNKNOWN MODE (code 0)", false}},
    {DB, kInUser, F::ModeAtLink, 12,            {{kRemark, kVersion}, true, 7 * kPage, kModeSwitch, kUpgrade}},
    {DB, kInUser, F::ModeAtLink, 13,            {{UnknownMode(13)}, false, 0, 0, "UNKNOWN MODE (code 13)", false}},
    {DB, kInUser, F::ModeAtLink, 17,            {{UnknownMode(17)}, false, 0, 0, "UNKNOWN MODE (code 17)", false}},
    {DB, kInUser, F::ModeAtLink, 18,            {{kRemark, kVersion}, true, 7 * kPage, 0, kUpgrade}},
    {DB, kInUser, F::ModeAtLink, 19,            {{UnknownMode(19)}, false, 0, 0, "UNKNOWN MODE (code 19)", false}},
    {DB, kInUser, F::ModeAtLink, 255,           {{UnknownMode(255)}, false, 0, 0, "UNKNOWN MODE (code 255)", false}},
    {WR, kInUser, F::ModeAtLink, 0,             {{UnknownMode(0)}, false, kOld, 0, "UNKNOWN MODE (code 0)", false}},
    {WR, kInUser, F::ModeAtLink, 12,            {{}, true, kBoth, 0, kUser}},
    {WR, kInUser, F::ModeAtLink, 13,            {{UnknownMode(13)}, false, kOld, 0, "UNKNOWN MODE (code 13)", false}},
    {WR, kInUser, F::ModeAtLink, 17,            {{UnknownMode(17)}, false, kOld, 0, "UNKNOWN MODE (code 17)", false}},
    {WR, kInUser, F::ModeAtLink, 18,            {{kReplug}, false, kOld, 0, kUpgrade, false}},
    {WR, kInUser, F::ModeAtLink, 19,            {{UnknownMode(19)}, false, kOld, 0, "UNKNOWN MODE (code 19)", false}},
    {WR, kInUser, F::ModeAtLink, 255,           {{UnknownMode(255)}, false, kOld, 0, "UNKNOWN MODE (code 255)", false}},
    {RD, kInUser, F::ModeAtLink, 0,             {{UnknownMode(0)}, false, kOld, 0, "UNKNOWN MODE (code 0)", false}},
    {RD, kInUser, F::ModeAtLink, 12,            {{}, true, kOld, 0, kUser}},
    {RD, kInUser, F::ModeAtLink, 13,            {{UnknownMode(13)}, false, kOld, 0, "UNKNOWN MODE (code 13)", false}},
    {RD, kInUser, F::ModeAtLink, 17,            {{UnknownMode(17)}, false, kOld, 0, "UNKNOWN MODE (code 17)", false}},
    {RD, kInUser, F::ModeAtLink, 18,            {{kReplug}, false, kOld, 0, kUpgrade, false}},
    {RD, kInUser, F::ModeAtLink, 19,            {{UnknownMode(19)}, false, kOld, 0, "UNKNOWN MODE (code 19)", false}},
    {RD, kInUser, F::ModeAtLink, 255,           {{UnknownMode(255)}, false, kOld, 0, "UNKNOWN MODE (code 255)", false}},
    {ER, kInUser, F::ModeAtLink, 0,             {{UnknownMode(0)}, false, kOld, 0, "UNKNOWN MODE (code 0)", false}},
    {ER, kInUser, F::ModeAtLink, 12,            {{kDelete}, true, 0, 0, kUser, false}},
    {ER, kInUser, F::ModeAtLink, 13,            {{UnknownMode(13)}, false, kOld, 0, "UNKNOWN MODE (code 13)", false}},
    {ER, kInUser, F::ModeAtLink, 17,            {{UnknownMode(17)}, false, kOld, 0, "UNKNOWN MODE (code 17)", false}},
    {ER, kInUser, F::ModeAtLink, 18,            {{kReplug}, false, kOld, 0, kUpgrade, false}},
    {ER, kInUser, F::ModeAtLink, 19,            {{UnknownMode(19)}, false, kOld, 0, "UNKNOWN MODE (code 19)", false}},
    {ER, kInUser, F::ModeAtLink, 255,           {{UnknownMode(255)}, false, kOld, 0, "UNKNOWN MODE (code 255)", false}},
};
// clang-format on

class FaultMatrix : public FaultTest {
protected:
    // One fixture object serves every row of a job, in table order, so gtest calls TearDown once,
    // after the last row.
    void RunRows(Job job) {
        // Rows are chosen by job alone, so the ModeAtLink rows at the end of the table run with
        // their job's other rows. A job with no rows would run nothing and pass.
        for (const Case& c : kMatrix)
            if (c.job == job) RunCase(c);
    }
};

// Both blocks of firmware rows: linked in 18, and in 12 with CMD_SETMODE as reports 0 and 1.
TEST_F(FaultMatrix, Firmware) { RunRows(Job::Firmware); }
// Database rows: seven sectors of 524 reports each when linked in 18.
TEST_F(FaultMatrix, Database) { RunRows(Job::Database); }
// Write rows, including the DeviceCount rows that test the 819 cap.
TEST_F(FaultMatrix, WriteUserPoints) { RunRows(Job::WritePoints); }
// Read rows. All expect kOld, since reading never changes the device's count.
TEST_F(FaultMatrix, ReadUserPoints) { RunRows(Job::ReadPoints); }
// Erase rows. Every one skips the file dialog.
TEST_F(FaultMatrix, EraseUserPoints) { RunRows(Job::Erase); }

}  // namespace
}  // namespace vztest
