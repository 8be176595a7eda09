// The simulated computer's HID side: its device interfaces, the HID library
// and its four entry points, device sets, open handles and overlapped
// report I/O. Every function of platform/hid.h is carried out here.
//
// Handles and device sets are numbers that are never reused, so a call on
// a closed one fails cleanly (error 6) instead of touching freed memory.
// Input reports are queued per device; each goes to the oldest pending read
// on any open handle of that device, or to the next read started.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/hid.h"
#include "simulator/model/vuzuzod_model.h"

namespace sim {

class Bus {
public:
    static constexpr const char* kDefaultPath = "\\\\?\\hid#vid_0483&pid_0000#sim#1";
    static constexpr std::uint16_t kVendorId = 0x0483;
    static constexpr std::uint16_t kProductId = 0x0000;
    // What HidD_GetHidGuid answers; OpenDeviceSet lists nothing for any other class.
    static constexpr plat::InterfaceClass kHidClass{0x51A0D00D, 0x0483, 0x0000,
                                                    {0x56, 0x55, 0x5A, 0x55, 0x5A, 0x4F, 0x44, 0x01}};

    static Bus& instance();

    // No interfaces, no handles or device sets, the library loadable with
    // all four entry points, the device set available.
    void reset();

    // Adds a VUZUZOD interface at the end of the enumeration order and tells
    // the dialogs. Throws std::invalid_argument when the path is present.
    void plug(std::shared_ptr<Vuzuzod> device, std::string path = kDefaultPath);
    // Adds any interface without telling anyone; device may be null (then
    // writes fail, reads never finish and feature reads fail).
    void addInterface(std::string path, std::uint16_t vendorId, std::uint16_t productId, bool openable,
                      std::shared_ptr<Vuzuzod> device);
    // Removes the interface and tells the dialogs. Handles to it stay open
    // but dead: their pending operations fail (reads set their event), new
    // ones fail at once with kErrorDeviceNotConnected. Its device powers
    // off (see vuzuzod_model.h). False when no interface has that path.
    bool unplug(const std::string& path);
    // The device job lock of a path as another program's job would hold it:
    // meanwhile a job of this program is told the device is busy.
    void holdJobLockElsewhere(const std::string& path, bool held);
    // The path's job lock as one that this program may not take (another
    // user's, or something that is no lock): a job is refused with this
    // refusal text. An empty text takes the refusal back.
    void refuseJobLock(const std::string& path, std::string refusal);
    // Whether a job of this program holds the path's job lock.
    bool isJobLockHeld(const std::string& path) const;
    // Where an interface's device is plugged (its port chain) and its serial
    // number, as ListUsbDevices tells them; plug() gives "1-N", N its place
    // among the interfaces, and no serial number.
    void setUsbIdentity(const std::string& path, std::string port, std::string serial);
    // A VUZUZOD on USB without a HID interface: no driver took it
    // (UsbDeviceState::NoDriver), or the device manager switched it off or
    // holds another problem code for it. Emptied by reset().
    void addUsbDevice(std::string port, std::string serial, plat::UsbDeviceState state,
                      std::uint32_t problemCode = 0);
    // ListUsbDevices fails: the computer's device list cannot be read.
    void setUsbListFails(bool fails);
    // Whether an interface with that path is present.
    bool isPlugged(const std::string& path) const;

    void setLibraryLoadable(bool loadable);
    // FindLibraryEntry answers null for this name ("HidD_SetFeature" etc.).
    void setMissingEntry(std::string name);
    // OpenDeviceSet answers kInvalidDeviceSet.
    void setDeviceSetFails(bool fails);

    // Waits for writes (WaitForIo) in a test's own time: each is told to
    // recorder with its time-out and answers at once, without waiting for
    // the clock. A write that finishes after n queries (AfterPolls) counts
    // each ms of a wait as one query; one that finishes at a time of the
    // clock (report latency, frames) is waited for when that comes within
    // the time-out; one that never finishes times out. Null: waits take
    // real time. Emptied by reset().
    void setWaitRecorder(std::function<void(std::uint32_t timeoutMs)> recorder);

    // Handles opened and not yet closed, dead ones included.
    int openHandleCount() const;
    int openHandleCount(const std::string& path) const;
    int openDeviceSetCount() const;
    // Reads started and not yet finished, on any handle: lets a test wait
    // until a listener has its read out before the device talks.
    int pendingReadCount() const;
    // Loads not yet matched by a free.
    int loadedLibraryCount() const;
    // Calls that break the rules of platform/hid.h, such as reusing an
    // IoRecord whose operation still runs. Emptied by reset().
    std::vector<std::string> misuses() const;

    struct Impl;
    Impl& impl();

private:
    Bus();
    ~Bus();
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
