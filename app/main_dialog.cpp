#include "app/main_dialog.h"

#include <cstdio>
#include <string>

#include "app/device_job_lock.h"
#include "app/refresh_device_link.h"
#include "app/show_link_advice.h"
#include "core/app_state.h"
#include "core/dialog_messages.h"
#include "core/fill_text.h"
#include "core/download_hold.h"
#include "core/show_error_box.h"
#include "core/show_link_state.h"
#include "core/support_log.h"
#include "database/upgrade_system_data.h"
#include "device/device_link.h"
#include "device/input_listener.h"
#include "firmware/upgrade_firmware.h"
#include "platform/kernel.h"
#include "platform/translation.h"
#include "platform/ui.h"
#include "protocol/commands.h"
#include "resources/resource_ids.h"
#include "userpoints/user_point_jobs.h"

namespace vz {

namespace {

constexpr int kJobButtons[] = {res::kFirmwareButton, res::kSystemDataButton, res::kReadUserDataButton,
                               res::kWriteUserDataButton, res::kEraseUserDataButton};

// The toolkit would start on the first tab stop, EXIT, where Space or a
// stray Enter ends the program. The first job the device can do, or
// nothing, is where the user starts.
void FocusFirstJobButton(plat::WindowHandle window) {
    for (int id : kJobButtons) {
        if (plat::IsDialogItemEnabled(window, id)) {
            plat::SetDialogFocus(window, id);
            return;
        }
    }
    plat::SetDialogFocus(window, 0);
}

// The keyboard goes back to the button whose job took the buttons away.
void RestoreFocus(plat::WindowHandle window, int button) {
    if (plat::IsDialogItemEnabled(window, button))
        plat::SetDialogFocus(window, button);
    else
        FocusFirstJobButton(window);
}

// The job that runs on this thread, for the question that closing asks.
bool (*dialogJob)() = nullptr;
// Closing, or the session's end, asked for the program to end once the
// job that runs has stopped and said what it left on the device.
bool exitAfterJob = false;
// A question about stopping is open: another close request waits for its answer.
bool askingToStop = false;

// The simulated program says so wherever the device's name or link shows,
// so that nobody takes it for the real one.
void ShowProgramKind(plat::WindowHandle window) {
    if (!g_app.bSimulatedDevice) {
        plat::SetWindowCaption(window, plat::Tr(kMainCaption));
        return;
    }
    const std::string caption = std::string(plat::Tr(kMainCaption)) + plat::Tr(kSimulatedMark);
    plat::SetWindowCaption(window, caption.c_str());
    plat::SetDialogItemText(window, res::kFooterText, plat::Tr(kSimulatedNotice));
}

void OpenMainDialog(plat::WindowHandle window) {
    exitAfterJob = false;
    askingToStop = false;
    g_app.hDlg = window;
    plat::SetWindowIcon(window, g_app.hIcon);
    ShowProgramKind(window);
    plat::AddSystemMenuItem(window, kCopyDetailsCommand, plat::Tr(kCopyDetailsItem));
    g_app.hProgress = plat::GetDialogItem(window, res::kProgressBar);
    plat::SetProgressRange(g_app.hProgress, 0, 100);
    g_app.hProgress2 = plat::GetDialogItem(window, res::kPointGauge);
    plat::SetProgressRange(g_app.hProgress2, 0, 100);
    ShowLinkState(window, 0);
    RefreshDeviceLink();
    FocusFirstJobButton(window);
}

bool IsWorkerRunning() {
    std::uint32_t exitCode = 0;
    return g_app.hWorkerThread &&
           (!plat::GetThreadExitCode(g_app.hWorkerThread, &exitCode) || exitCode == plat::kStillActive);
}

void ReleaseWorker() {
    plat::CloseThread(g_app.hWorkerThread);
    g_app.hWorkerThread = nullptr;
    g_app.bWorkerHeld = false;
}

// The worker's job has ended: what its thread returned says whether it sent the database.
void LogWorkerEnd() {
    std::uint32_t exitCode = 0;
    const bool sent = plat::GetThreadExitCode(g_app.hWorkerThread, &exitCode) && exitCode == 1;
    LogJobEnd(sent ? JobOutcome::Ended : g_app.bStopJob ? JobOutcome::Stopped : JobOutcome::NotCompleted);
}

// Asks a running database worker to stop between two reports and waits for
// it: a worker cut off anywhere could hold the device lock or leave a
// transfer half-sent with its buffers gone. The worker says itself what it
// left on the device; its box is served here while this thread waits.
void StopDatabaseWorker() {
    if (!g_app.hWorkerThread) return;
    g_app.bStopJob = true;
    plat::WaitForThreadOnDialog(g_app.hWorkerThread, plat::kInfinite);
    LogWorkerEnd();
    ReleaseWorker();
    EndDownload();
    ReleaseDeviceClaim();
    g_app.bStopJob = false;
}

const char* StopQuestion() {
    if (IsWorkerRunning())
        return plat::Tr("The System Data download is still running.\nStop it and exit? The VUZUZOD would then need "
                        "the whole download again.");
    if (dialogJob == UpgradeFirmware)
        return plat::Tr("The Software download is still running.\nStop it and exit? The VUZUZOD would then need the "
                        "whole download again.");
    return plat::Tr("The user point job is still running.\nStop it and exit?");
}

// True when the user says to stop. One question at a time: a close request
// that comes while it is open (its box runs a message loop) is the same one.
bool AskToStopJob() {
    if (askingToStop) return false;
    askingToStop = true;
    int answer = plat::ShowMessageBox(g_app.hDlg, StopQuestion(), plat::Tr("Exit"),
                                      plat::kBoxOkCancel | plat::kBoxIconExclamation | plat::kBoxDefaultCancel);
    askingToStop = false;
    return answer == plat::kAnswerOk;
}

// Stopping the download part-way leaves the device with part of a
// database, so the user decides, and going on is the default.
bool ConfirmStopDownload() {
    if (!IsWorkerRunning()) return true;
    if (!AskToStopJob()) return false;
    // It may have ended while the question was open.
    if (!IsWorkerRunning()) return true;
    StopDatabaseWorker();
    return true;
}

void ExitNow(plat::WindowHandle window) {
    StopDatabaseWorker();
    CloseDeviceLink(g_app.hInputThread);
    g_app.hInputThread = nullptr;
    plat::EndDialog(window, 0);
}

void EndMainDialog(plat::WindowHandle window) {
    if (!ConfirmStopDownload()) return;
    ExitNow(window);
}

void RequestJobStop() { g_app.bStopJob = true; }

// A job on this thread is below this call (a close request reaches the
// dialog between its reports or from its boxes): it is asked to stop, and
// the program ends once the job has shown how it ended.
void StopAndExit(plat::WindowHandle window) {
    exitAfterJob = true;
    if (g_app.bJobRunning)
        RequestJobStop();
    else
        ExitNow(window);
}

// EXIT, the close box, Alt+F4: any job asks first, and going on is the default.
void RequestExit(plat::WindowHandle window) {
    if (!g_app.bJobRunning) {
        EndMainDialog(window);
        return;
    }
    if (exitAfterJob || !AskToStopJob()) return;
    StopAndExit(window);
}

// Logging out or shutting down in the middle of a download would leave the
// device half written: the session is kept. Where the user may be asked,
// they may stop the download and end the program instead; the session is
// still kept this once, as the stopped job must show how it ended.
bool KeepSessionForDownload(plat::WindowHandle window, bool mayAsk) {
    if (RunningDownload() == DownloadKind::None) return false;
    if (mayAsk && !exitAfterJob && AskToStopJob()) StopAndExit(window);
    return true;
}

// The session ends whatever we answered: nothing more is sent after the
// report under way, and the job says what it left on the device.
void StopJobForSessionEnd(plat::WindowHandle window) {
    if (exitAfterJob && g_app.bJobRunning) return;
    StopAndExit(window);
}

// The machine sleeps anyway (the user's own choice, or a flat battery): the
// device must not be left half written without a word.
void StopDownloadForSleep() {
    if (RunningDownload() != DownloadKind::None) RequestJobStop();
}

bool StartDatabaseWorker() {
    if (IsWorkerRunning()) return false;
    if (g_app.hWorkerThread) ReleaseWorker();
    LogJobStart("System Data");
    // Held until the worker's end is taken in, on this thread.
    if (!ClaimDeviceForJob()) {
        LogJobEnd(JobOutcome::Refused);
        return false;
    }
    ++g_app.workerSerial;
    g_app.bStopJob = false;
    g_app.bWorkerHeld = true;
    ShowJobButtons(g_app.hDlg, IsDeviceOpen());
    g_app.hWorkerThread = plat::StartThread(SystemDataThreadProc, nullptr);
    if (!g_app.hWorkerThread) {
        g_app.bWorkerHeld = false;
        LogJobEnd(JobOutcome::NotCompleted);
        ReleaseDeviceClaim();
        ShowLinkState(g_app.hDlg, IsDeviceOpen());
        return false;
    }
    return true;
}

// A device change that came while a job owned the device is applied now;
// without one the buttons come back as the link stands.
void CatchUpDeviceChange() {
    if (g_app.bDeviceChangePending) {
        g_app.bDeviceChangePending = false;
        RefreshDeviceLink();
    } else {
        ShowLinkState(g_app.hDlg, IsDeviceOpen());
    }
}

// The worker has ended its job: release it, catch up on a device change
// that came meanwhile, and give the buttons back.
void FinishDatabaseWorker(std::uintptr_t serial) {
    if (!g_app.hWorkerThread || serial != g_app.workerSerial) return;
    plat::WaitForThreadOnDialog(g_app.hWorkerThread, plat::kInfinite);
    LogWorkerEnd();
    ReleaseWorker();
    EndDownload();
    ReleaseDeviceClaim();
    CatchUpDeviceChange();
    RestoreFocus(g_app.hDlg, res::kSystemDataButton);
}

bool ClearText(int id) {
    char text[8] = "";
    plat::GetDialogItemText(g_app.hDlg, id, text, sizeof text);
    if (text[0] == '\0') return false;
    plat::SetDialogItemText(g_app.hDlg, id, "");
    return true;
}

// What an earlier job left on screen must not read as this job's outcome.
// The bar only ever moves with a caption in the status text.
void ClearJobResults() {
    if (ClearText(res::kStatusText)) plat::SetProgressPosition(g_app.hProgress, 0);
    ClearText(res::kSectorText);
    ClearText(res::kVersionText);
}

// A job on the dialog thread opens file dialogs and boxes whose message
// loops still deliver device changes. The link must not close or move to
// another VUZUZOD under the job, so a change waits for its end.
// False when another program's job has the device.
bool RunDialogJob(bool (*job)(), int button, const char* name) {
    ClearJobResults();
    LogJobStart(name);
    if (!ClaimDeviceForJob()) {
        LogJobEnd(JobOutcome::Refused);
        return false;
    }
    g_app.bStopJob = false;
    g_app.bJobRunning = true;
    ShowJobButtons(g_app.hDlg, IsDeviceOpen());
    dialogJob = job;
    const bool ended = job();
    dialogJob = nullptr;
    LogJobEnd(ended ? JobOutcome::Ended : g_app.bStopJob ? JobOutcome::Stopped : JobOutcome::NotCompleted);
    g_app.bJobRunning = false;
    EndDownload();
    ReleaseDeviceClaim();
    CatchUpDeviceChange();
    RestoreFocus(g_app.hDlg, button);
    // The job has shown how it ended; now the program may end as asked.
    if (exitAfterJob) ExitNow(g_app.hDlg);
    return true;
}

enum class UserJobGate { Skip, Refuse, Run };

UserJobGate GateUserPointJob() {
    if (g_app.linkMode == LinkMode::Unlinked) return UserJobGate::Skip;
    // The download holds the transfer lock and waits for this thread: a
    // user point job now would wait for the lock for ever.
    if (g_app.hWorkerThread) {
        plat::ShowMessageBox(g_app.hDlg,
                             plat::Tr("The System Data download is still running.\nPlease wait until it has ended "
                                      "before reading, writing or erasing user points."),
                             plat::Tr("INFORMATION"), plat::kBoxIconExclamation);
        return UserJobGate::Refuse;
    }
    if (g_app.linkMode == LinkMode::Upgrade) {
        plat::ShowMessageBox(g_app.hDlg,
                             plat::Tr("For more stable communication linkage \n Please re-plugin usb connection\n"
                                      "(The VUZUZOD stays in upgrade mode after a Software or System Data upgrade.)"),
                             plat::Tr("INFORMATION"), plat::kBoxIconExclamation);
        return UserJobGate::Refuse;
    }
    return UserJobGate::Run;
}

std::intptr_t RunUserPointJob(bool (*job)(), int button, const char* name) {
    switch (GateUserPointJob()) {
        case UserJobGate::Skip: return true;
        case UserJobGate::Refuse: return false;
        case UserJobGate::Run: return RunDialogJob(job, button, name);
    }
    return true;
}

// The link found another program's job on the device and asked it
// nothing. That job may have ended since: ask the mode now, and refuse
// while it runs.
bool RefuseBusyDevice() {
    if (!IsDeviceOpen() || !g_app.bDeviceBusy || g_app.hJobLock) return false;
    ReadLinkModeWhenFree();
    ShowLinkState(g_app.hDlg, IsDeviceOpen());
    if (!g_app.bDeviceBusy) return false;
    ShowDeviceBusy();
    return true;
}

// A device is open but its mode is not known: no job can know what the
// device would do with it.
bool RefuseUnknownMode() {
    if (!IsDeviceOpen() || g_app.linkMode != LinkMode::Unlinked) return false;
    const std::string text =
        g_app.lastModeCode < 0
            ? std::string(plat::Tr("The VUZUZOD did not tell its mode, so nothing was done.\nRe-plug the USB cable and "
                                   "try again."))
            : FillText(
                  plat::Tr("The VUZUZOD answers an unknown mode (code %d), so nothing was done.\nRe-plug the USB "
                           "cable and try again."),
                  static_cast<int>(g_app.lastModeCode));
    plat::ShowMessageBox(g_app.hDlg, text.c_str(), plat::Tr("INFORMATION"), plat::kBoxIconExclamation);
    return true;
}

bool IsJobButton(int id) {
    for (int job : kJobButtons)
        if (job == id) return true;
    return false;
}

std::intptr_t OnCommand(plat::WindowHandle window, int id) {
    if (IsJobButton(id) && (RefuseBusyDevice() || RefuseUnknownMode())) return false;
    switch (id) {
        case res::kExitButton: RequestExit(window); return true;
        // The upgrade jobs ask a device in user data mode into upgrade mode
        // only once the file is picked, checked and confirmed.
        case res::kFirmwareButton:
            if (g_app.linkMode == LinkMode::Unlinked) return true;
            return RunDialogJob(UpgradeFirmware, id, "Software/Language");
        case res::kSystemDataButton:
            if (g_app.linkMode == LinkMode::Unlinked) return true;
            ClearJobResults();
            return StartDatabaseWorker();
        case res::kReadUserDataButton: return RunUserPointJob(ReadUserData, id, "Read User Data");
        case res::kWriteUserDataButton: return RunUserPointJob(WriteUserData, id, "Write User Data");
        case res::kEraseUserDataButton: return RunUserPointJob(EraseAllUserData, id, "Erase All User Data");
        case res::kWhyUnlinkedButton: ShowWhyUnlinked(window); return true;
        default: return false;
    }
}

// A message from a listener that is gone: a device change may relink
// before the dialog gets to it, and the new link must not pay for it.
bool IsFromTheListener(std::intptr_t tag) {
    return g_app.hInputThread && static_cast<std::uint32_t>(tag) == g_app.listenerSerial;
}

void OnListenerText(std::intptr_t tag) {
    if (!IsFromTheListener(tag)) return;
    char text[257];
    CopyListenerBuffer(g_app.listenerText, text);
    plat::SetDialogItemText(g_app.hDlg, res::kListenerText, text);
}

void OnListenerError(plat::WindowHandle window, std::intptr_t tag) {
    if (!IsFromTheListener(tag)) return;
    char text[257];
    CopyListenerBuffer(g_app.listenerError, text);
    ShowErrorBox(text);
    // A job that owns the device runs on the worker, or below this call
    // when one of its boxes (the question that closing asks among them)
    // delivers messages: the link must not close under it. It is looked at
    // again when the job has ended, as a device change would be.
    if (g_app.bJobRunning || g_app.hWorkerThread) {
        g_app.bDeviceChangePending = true;
        return;
    }
    CloseDeviceLink(g_app.hInputThread);
    g_app.hInputThread = nullptr;
    ShowLinkState(window, 0);
    ShowLinkAdvice(window, false);
}

}  // namespace

std::intptr_t MainDialogProc(plat::WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam) {
    switch (message) {
        case plat::kMsgInitDialog: OpenMainDialog(window); return true;
        case plat::kMsgDeviceChange:
            // A running job owns the device; the change waits for its end.
            if (g_app.hWorkerThread || g_app.bJobRunning)
                g_app.bDeviceChangePending = true;
            else
                RefreshDeviceLink();
            return true;
        case plat::kMsgCommand: return OnCommand(window, static_cast<int>(wParam & 0xFFFF));
        case plat::kMsgSysCommand:
            if (wParam == kCopyDetailsCommand) {
                CopySupportDetails(window);
                return true;
            }
            if (wParam != plat::kSysCommandClose) return false;
            RequestExit(window);
            return true;
        case plat::kMsgClose: RequestExit(window); return true;
        case plat::kMsgQueryEndSession: return KeepSessionForDownload(window, wParam != 0);
        case plat::kMsgEndSession:
            if (wParam) StopJobForSessionEnd(window);
            return true;
        case plat::kMsgPowerBroadcast:
            if (wParam == plat::kPowerSuspend) StopDownloadForSleep();
            return true;
        case WM_LISTENER_TEXT: OnListenerText(lParam); return false;
        case WM_LISTENER_ERROR: OnListenerError(window, lParam); return false;
        case WM_WORKER_DONE: FinishDatabaseWorker(wParam); return true;
        default: return false;
    }
}

}  // namespace vz
