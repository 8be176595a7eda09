// The program-wide state: one record for the life of the process.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/hid.h"
#include "platform/kernel.h"
#include "platform/types.h"

static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the stop request");

namespace vz {

// The device's mode as last read; Unlinked when there is no device or its
// mode is not known.
enum class LinkMode : std::int8_t {
    UserData = 0,
    Upgrade = 1,
    Unlinked = -1,
};

struct HidEntries {
    plat::HidGetHidGuidFn HidD_GetHidGuid;
    plat::HidGetAttributesFn HidD_GetAttributes;
    plat::HidSetFeatureFn HidD_SetFeature;
    plat::HidGetFeatureFn HidD_GetFeature;
};

// A device's path: a HID path, or the simulated device's, which holds the
// path of its state file, as long as a file's path may be.
constexpr std::uint32_t kDevicePathSize = 32768 + 8;
constexpr std::uint32_t kListenerTextSize = 256;

struct AppState {
    // The program's own name, as its entry gives it; null for one that
    // keeps no support log.
    const char* programName;
    // The program is bound to the simulated VUZUZOD: its window says so.
    bool bSimulatedDevice;
    plat::InstanceHandle hInstance;
    plat::IconHandle hIcon;
    plat::WindowHandle hDlg;
    plat::WindowHandle hProgress;
    plat::WindowHandle hProgress2;
    plat::FileHandle hDevice;
    char devicePath[kDevicePathSize];
    plat::ThreadHandle hInputThread;
    plat::ThreadHandle hWorkerThread;
    plat::EventHandle hShutdownEvent;
    plat::LockHandle deviceLock;
    // This program's claim on the device for the job that runs; other
    // programs' jobs on it are refused meanwhile.
    plat::DeviceJobLockHandle hJobLock;
    // Written by the dialog thread, and by the database worker when it asks
    // the device into upgrade mode.
    std::atomic<LinkMode> linkMode;
    // The mode code of the last status reply on this link, or -1 when none
    // was read: it tells a link whose mode is unknown from no link.
    std::atomic<std::int16_t> lastModeCode;
    // The device is open, but another program's job held it when the link
    // was to ask its mode, so the mode was not asked: a command then would
    // break that job's transfer. Written by the dialog thread; the link
    // indicator reads it on the database worker too.
    std::atomic<bool> bDeviceBusy;
    HidEntries hidEntries;

    // Written by the listener only; the dialog copies it under listenerTextLock.
    char listenerText[kListenerTextSize];
    char listenerError[kListenerTextSize];
    plat::LockHandle listenerTextLock;

    std::uint16_t wTotalPoints;
    std::uint16_t wChosenPoints;
    // What the point gauge shows: the count, or -1 when it shows none.
    std::atomic<int> gaugeCount;
    // Write User Data: when not 0, only the file's first wFirstPoints points
    // are written (chosen before the job, on the command line). When the
    // file's points do not all fit, the job offers the first ones that do,
    // unless bNoFirstPointsOffer (a caller that chose beforehand).
    std::uint16_t wFirstPoints;
    bool bNoFirstPointsOffer;

    // A job of several blocks shows them as one: the bytes of the job sent
    // before the block that runs, and the job's whole length (0: the block
    // is the job). Set by the job on its own thread.
    std::uint32_t jobBytesBefore;
    std::uint32_t jobBytesTotal;
    // When the job's first block started, in ms of a steady clock: the time left is told from it.
    std::uint64_t jobStartedMs;

    // Caption buffers of the block transfers.
    // Room for the longest translation and the time left.
    char writeCaption[512];
    char readCaption[512];

    // A database worker's handle is held: the upgrade buttons stay disabled
    // until it is released. Set before the worker starts, so that the worker
    // itself, which shows the link after CMD_SETMODE, reads it set; the
    // handle is stored only once the worker already runs.
    std::atomic<bool> bWorkerHeld;
    // Asks the running job, whichever it is and on whichever thread, to stop
    // between two reports and say what it left on the device. Set from any
    // thread or a signal handler (a lock-free store, nothing more); cleared
    // when a job starts.
    std::atomic<bool> bStopJob;
    // Counts worker starts, so that the dialog can tell whose end it is told of.
    std::uint32_t workerSerial;
    // Counts listener starts; each listener tags its messages with its own.
    std::uint32_t listenerSerial;
    // A device change arrived while a job ran; applied when it ends.
    bool bDeviceChangePending;
    // A job runs on the dialog thread.
    bool bJobRunning;
    // An upgrade left the device in upgrade mode: the owner must re-plug it.
    // Set by the job (the database's on its worker), cleared by the link.
    std::atomic<bool> bReplugNeeded;
};

extern AppState g_app;

// Puts g_app back to its state at program start: no device, no threads,
// Unlinked, empty texts. The locks, once created, are kept.
void ResetAppState();

}  // namespace vz
