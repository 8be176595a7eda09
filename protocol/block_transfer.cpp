#include "protocol/block_transfer.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/app_state.h"
#include "core/show_error_box.h"
#include "device/report_transport.h"
#include "platform/kernel.h"
#include "platform/translation.h"
#include "platform/ui.h"
#include "protocol/job_progress.h"
#include "resources/resource_ids.h"

namespace vz {

namespace {

const char* WriteCaptionFormat(ProgressKind progressKind) {
    switch (progressKind) {
        // TRANSLATORS: keep the number and its percent sign together ("45%"): the command line reads them.
        case ProgressKind::Software: return plat::Tr("Downloading Software... %d%%");
        case ProgressKind::SystemData: return plat::Tr("Downloading System Data... %d%%");
        case ProgressKind::UserData: break;
    }
    return plat::Tr("Downloading User Data... %d%%");
}

// The caption and the bar tell the whole job, with the time left once the
// pace is known, after the system's own words.
void ShowProgress(char* caption, std::size_t captionSize, const char* format, std::uint32_t done,
                  std::uint32_t length) {
    const std::uint32_t jobDone = JobBytesDone(done), jobBytes = JobBytes(length);
    const std::uint16_t percent = ProgressPercent(jobDone, jobBytes);
    const int written = std::snprintf(caption, captionSize, format, static_cast<int>(percent));
    const std::string left = TimeLeftText(EstimateSecondsLeft(JobMilliseconds(), jobDone, jobBytes));
    if (written > 0 && static_cast<std::size_t>(written) + left.size() < captionSize)
        std::memcpy(caption + written, left.c_str(), left.size() + 1);
    plat::SetDialogItemText(g_app.hDlg, res::kStatusText, caption);
    plat::SetProgressPosition(g_app.hProgress, percent);
    plat::KeepWindowsResponsive();
}

void BuildHeader(std::uint8_t* reportBuf, std::uint8_t command, RegionType region, std::uint16_t offset,
                 std::uint16_t length) {
    std::uint16_t address = RegionAddress(region, offset);
    reportBuf[1] = command;
    reportBuf[2] = static_cast<std::uint8_t>(region);
    reportBuf[3] = static_cast<std::uint8_t>(address >> 8);
    reportBuf[4] = static_cast<std::uint8_t>(address);
    reportBuf[5] = static_cast<std::uint8_t>(length >> 8);
    reportBuf[6] = static_cast<std::uint8_t>(length);
}

std::uint8_t Checksum(const std::uint8_t* data, std::uint16_t length) {
    std::uint8_t sum = 0;
    for (std::uint16_t i = 0; i < length; ++i) sum = static_cast<std::uint8_t>(sum + data[i]);
    return sum;
}

bool IsStopRequested(StopRequest stop) { return stop && stop->load(); }

// A device that is not answering is not asked a third and fourth time.
bool SendDataReport(const std::uint8_t* reportBuf, std::uint32_t* cbWritten) {
    return WriteReport(g_app.hDevice, reportBuf, kReportSize, cbWritten, kDataPolls) ||
           (!DeviceNotAnswering() && WriteReport(g_app.hDevice, reportBuf, kReportSize, cbWritten, kDataPolls));
}

}  // namespace

std::uint16_t ProgressPercent(std::uint32_t done, std::uint32_t total) {
    return static_cast<std::uint16_t>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
}

namespace {

bool SendBlock(ProgressKind progressKind, RegionType region, std::uint16_t offset, const std::uint8_t* data,
               std::uint16_t length, StopRequest stop, const char* doneCaption) {
    std::uint8_t reportBuf[kReportSize] = {};
    if (length == 0) {
        ShowErrorBox(plat::Tr("Invalid parameter."));
        return false;
    }
    // Stopped before the header, the device is not left waiting for data.
    if (IsStopRequested(stop)) return false;
    plat::EnterLock(g_app.deviceLock);
    StartJobClock();
    std::uint8_t checksum = Checksum(data, length);
    BuildHeader(reportBuf, CMD_WRITE, region, offset, length);
    std::uint32_t cbWritten = 0;
    if (!WriteReport(g_app.hDevice, reportBuf, kReportSize, &cbWritten, kCommandPolls)) {
        ShowWriteFailure(plat::Tr("Error sending CMD_WRITE command."));
        plat::LeaveLock(g_app.deviceLock);
        return false;
    }
    const char* format = WriteCaptionFormat(progressKind);
    std::uint32_t remaining = length;
    while (remaining != 0) {
        if (IsStopRequested(stop)) {
            plat::LeaveLock(g_app.deviceLock);
            return false;
        }
        std::uint32_t n = remaining < kDataBytesPerReport ? remaining : kDataBytesPerReport;
        reportBuf[0] = 0;
        reportBuf[1] = 0;
        std::memcpy(reportBuf + 2, data, n);
        if (!SendDataReport(reportBuf, &cbWritten)) {
            ShowWriteFailure(plat::Tr("Error writing data."));
            plat::LeaveLock(g_app.deviceLock);
            return false;
        }
        if (cbWritten != kReportSize) plat::ShowMessageBox(g_app.hDlg, plat::Tr("WriteFail"), plat::Tr("Error"), plat::kBoxOk);
        data += n;
        remaining -= n;
        ShowProgress(g_app.writeCaption, sizeof g_app.writeCaption, format, length - remaining, length);
    }
    std::uint8_t statusBuf[kReportSize];
    StatusRead status = ReadStatus(statusBuf);
    if (status != StatusRead::Ok) {
        // Everything went out, but whether the device stored it is not known.
        plat::SetDialogItemText(g_app.hDlg, res::kStatusText, plat::Tr("Sent, not checked !"));
        if (status == StatusRead::NotSent)
            ShowWriteFailure(plat::Tr("Error sending CMD_GET_STATUS command.\nThe data was sent, but the VUZUZOD's "
                                      "check of it could not be read."));
        plat::LeaveLock(g_app.deviceLock);
        return false;
    }
    // The device stored something other than what was sent: the caller
    // must not go on as if it had it.
    if (statusBuf[kStatusChecksumByte] != checksum) {
        plat::SetDialogItemText(g_app.hDlg, res::kStatusText, plat::Tr("Sent, check failed !"));
        plat::ShowMessageBox(g_app.hDlg,
                             plat::Tr("Write operation failed: the checksum calculated from a readback does not match "
                                      "the checksum for the data written."),
                             plat::Tr("Write Flash"), plat::kBoxIconExclamation);
        plat::LeaveLock(g_app.deviceLock);
        return false;
    }
    // Only a block the device has checked is said to be done.
    // A job's own caption comes in the owner's language already.
    if (doneCaption != kKeepCaption)
        plat::SetDialogItemText(g_app.hDlg, res::kStatusText,
                                std::strcmp(doneCaption, kBlockFinished) == 0 ? plat::Tr(kBlockFinished) : doneCaption);
    plat::LeaveLock(g_app.deviceLock);
    return true;
}

// quiet: no caption, no bar and no box; the caller tells what a failure means.
bool ReceiveBlock(RegionType region, std::uint16_t offset, std::uint8_t* dest, std::uint16_t length,
                  StopRequest stop, bool quiet) {
    std::uint8_t reportBuf[kReportSize] = {};
    if (length == 0) {
        ShowErrorBox(plat::Tr("Invalid parameter."));
        return false;
    }
    if (IsStopRequested(stop)) return false;
    BuildHeader(reportBuf, CMD_READ, region, offset, length);
    plat::EnterLock(g_app.deviceLock);
    if (!quiet) StartJobClock();
    std::uint32_t cbWritten = 0;
    if (!WriteReport(g_app.hDevice, reportBuf, kReportSize, &cbWritten, kCommandPolls)) {
        if (!quiet) ShowWriteFailure(plat::Tr("Error sending CMD_READ command."));
        plat::LeaveLock(g_app.deviceLock);
        return false;
    }
    std::uint32_t remaining = length;
    while (remaining != 0) {
        if (IsStopRequested(stop)) {
            plat::LeaveLock(g_app.deviceLock);
            return false;
        }
        // Byte 0 of the header is 0, so report id 0 is asked for.
        if (!ReadFeatureReport(g_app.hDevice, reportBuf)) {
            if (!quiet) ShowErrorBox(plat::Tr("Error reading CMD_READ reply."));
            plat::LeaveLock(g_app.deviceLock);
            return false;
        }
        std::uint32_t n = remaining < kDataBytesPerReport ? remaining : kDataBytesPerReport;
        std::memcpy(dest, reportBuf + 2, n);
        dest += n;
        remaining -= n;
        if (!quiet)
            ShowProgress(g_app.readCaption, sizeof g_app.readCaption, plat::Tr("Reading User Data... %d%%"),
                         length - remaining, length);
    }
    plat::LeaveLock(g_app.deviceLock);
    return true;
}

}  // namespace

// The fine timer is held from the first report to the last, rather than
// asked for and given back around each report's polls.
bool BlockWrite(ProgressKind progressKind, RegionType region, std::uint16_t offset, const std::uint8_t* data,
                std::uint16_t length, StopRequest stop, const char* doneCaption) {
    plat::BeginFastPolling();
    bool sent = SendBlock(progressKind, region, offset, data, length, stop, doneCaption);
    plat::EndFastPolling();
    return sent;
}

bool BlockRead(RegionType region, std::uint16_t offset, std::uint8_t* dest, std::uint16_t length, StopRequest stop) {
    plat::BeginFastPolling();
    bool received = ReceiveBlock(region, offset, dest, length, stop, false);
    plat::EndFastPolling();
    return received;
}

bool BlockReadQuietly(RegionType region, std::uint16_t offset, std::uint8_t* dest, std::uint16_t length) {
    if (length == 0) return false;
    plat::BeginFastPolling();
    bool received = ReceiveBlock(region, offset, dest, length, kNoStop, true);
    plat::EndFastPolling();
    return received;
}

}  // namespace vz
