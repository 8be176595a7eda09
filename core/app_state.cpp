/*
 * Holds the single g_app record and a reset that returns every field to its start value, except
 * deviceLock and listenerTextLock.
 */
#include "core/app_state.h"

#include <cstring>

namespace vz {

AppState g_app;

void ResetAppState() {
    g_app.programName = nullptr;
    g_app.bSimulatedDevice = false;
    g_app.hInstance = nullptr;
    g_app.hIcon = nullptr;
    g_app.hDlg = nullptr;
    g_app.hProgress = nullptr;
    g_app.hProgress2 = nullptr;
    // The empty device handle is plat::kInvalidFile, not null, so checks against it find no device
    // open.
    g_app.hDevice = plat::kInvalidFile;
    // Zeroing the whole buffer leaves an empty string; the texts and captions below are cleared
    // the same way.
    std::memset(g_app.devicePath, 0, sizeof g_app.devicePath);
    g_app.hInputThread = nullptr;
    g_app.hWorkerThread = nullptr;
    g_app.hShutdownEvent = nullptr;
    g_app.hJobLock = nullptr;
    g_app.linkMode = LinkMode::Unlinked;
    // -1 means no status reply was read, so the caption shows the mode as not read rather than as
    // an unknown code.
    g_app.lastModeCode = -1;
    g_app.bDeviceBusy = false;
    g_app.bReplugNeeded = false;
    g_app.hidEntries = HidEntries{};
    std::memset(g_app.listenerText, 0, sizeof g_app.listenerText);
    std::memset(g_app.listenerError, 0, sizeof g_app.listenerError);
    g_app.wTotalPoints = 0;
    g_app.wChosenPoints = 0;
    g_app.gaugeCount = -1;
    g_app.jobBytesBefore = 0;
    g_app.jobBytesTotal = 0;
    g_app.jobStartedMs = 0;
    g_app.wFirstPoints = 0;
    g_app.bNoFirstPointsOffer = false;
    std::memset(g_app.writeCaption, 0, sizeof g_app.writeCaption);
    std::memset(g_app.readCaption, 0, sizeof g_app.readCaption);
    g_app.bWorkerHeld = false;
    g_app.bStopJob = false;
    g_app.workerSerial = 0;
    g_app.listenerSerial = 0;
    g_app.bDeviceChangePending = false;
    g_app.bJobRunning = false;
}

}  // namespace vz
