/*
 * Wraps another plat::HidBackend in a view that can hide every device but one path and can write a
 * trace of the HID traffic. UseTappedBackend records the inner backend and the path filter, opens
 * the trace if asked, and installs kTapped; from then on, each call goes through a function here
 * that forwards to the inner backend. A device set is filtered by listing, when it opens, the
 * inner indexes whose path matches. The view's indexes are translated through that list until the
 * set closes. Transfers that finish at once are traced immediately, while pending ones are kept by
 * IoRecord and traced when GetIoResult reports them.
 */
#include "cli/hid_tap.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/console/console_ui.h"
#include "platform/console/console_format.h"
#include "platform/file_paths.h"
#include "platform/hid_backend_support.h"
#include "platform/kernel.h"
#include "platform/translation.h"

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;

// A read keeps only its buffer address, since its bytes arrive only when it finishes. A write
// keeps a copy of the bytes as they were handed over.
struct Pending {
    bool isRead;
    const std::uint8_t* buffer;      // a read's, where its report arrives
    std::vector<std::uint8_t> sent;  // a write's report, as it went out
};

struct Tap {
    // Null until UseTappedBackend; every forwarding function calls through it.
    const plat::HidBackend* inner = nullptr;
    // When set, only interfaces whose path equals it exactly are shown; when unset, sets and
    // indexes pass straight through.
    std::optional<std::string> onlyPath;
    // The indexes in the backend's own set that this view shows, by set.
    std::map<plat::DeviceSetHandle, std::vector<std::uint32_t>> shown;
    // The library's own feature functions, saved when FindLibraryEntry hands out the traced ones
    // in their place.
    plat::HidSetFeatureFn setFeature = nullptr;
    plat::HidGetFeatureFn getFeature = nullptr;
    std::mutex mutex;
    std::FILE* trace = nullptr;
    // Reset when a trace starts, so trace times count from the opening of the file.
    Clock::time_point start = Clock::now();
    // Keyed by the caller's IoRecord, so GetIoResult can find the transfer that record started.
    std::map<plat::IoRecord*, Pending> pending;
};

// A function-local static: one Tap for the whole process, built on first use.
Tap& T() {
    static Tap tap;
    return tap;
}

// One line: microseconds since start, direction, length, the bytes in hex.
void Trace(const char* direction, const void* bytes, std::uint32_t length) {
    Tap& t = T();
    std::lock_guard hold(t.mutex);
    // Without an open trace file, nothing is written.
    if (!t.trace) return;
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t.start).count();
    std::string line = std::to_string(micros) + " " + direction + " " + std::to_string(length) + " ";
    static const char kHex[] = "0123456789abcdef";
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    // A null pointer writes the length with no bytes, as a failed feature read does. For example,
    // the bytes 0x0A 0xFF become "0aff".
    for (std::uint32_t i = 0; p && i < length; ++i) {
        line += kHex[p[i] >> 4];
        line += kHex[p[i] & 15];
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), t.trace);
}

// Keeps the last error of the call it follows.
struct KeepError {
    // Captures LastError when constructed and restores it when destroyed, so the locking and file
    // writing of tracing leave the caller with the wrapped call's error.
    std::uint32_t error = plat::LastError();
    ~KeepError() { plat::SetLastError(error); }
};

// Used in place of HidD_SetFeature: the report is logged after the real call, marked failed when
// that call returned zero.
std::uint8_t PLAT_HIDCALL TracedSetFeature(plat::FileHandle device, void* report, std::uint32_t length) {
    std::uint8_t ok = T().setFeature(device, report, length);
    KeepError keep;
    Trace(ok ? "set-feature" : "set-feature-failed", report, length);
    return ok;
}

std::uint8_t PLAT_HIDCALL TracedGetFeature(plat::FileHandle device, void* report, std::uint32_t length) {
    std::uint8_t ok = T().getFeature(device, report, length);
    KeepError keep;
    // A failed feature read logs no bytes, since the buffer holds no report.
    if (ok)
        Trace("feature", report, length);
    else
        Trace("feature-failed", nullptr, 0);
    return ok;
}

plat::LibraryHandle LoadHidLibrary(const char* name) { return T().inner->LoadHidLibrary(name); }

// While a trace is open, the two feature entry points are replaced by the traced wrappers and the
// real ones are saved. All other entries pass through, and so does every entry looked up before a
// trace opens.
plat::LibraryEntry FindLibraryEntry(plat::LibraryHandle library, const char* name) {
    plat::LibraryEntry entry = T().inner->FindLibraryEntry(library, name);
    if (!entry || !T().trace) return entry;
    // A null name is treated as empty and matches neither feature function.
    const std::string n = name ? name : "";
    if (n == "HidD_SetFeature") {
        T().setFeature = reinterpret_cast<plat::HidSetFeatureFn>(entry);
        return reinterpret_cast<plat::LibraryEntry>(&TracedSetFeature);
    }
    if (n == "HidD_GetFeature") {
        T().getFeature = reinterpret_cast<plat::HidGetFeatureFn>(entry);
        return reinterpret_cast<plat::LibraryEntry>(&TracedGetFeature);
    }
    return entry;
}

void FreeHidLibrary(plat::LibraryHandle library) { T().inner->FreeHidLibrary(library); }

plat::DeviceSetHandle OpenDeviceSet(const plat::InterfaceClass* interfaceClass) {
    plat::DeviceSetHandle set = T().inner->OpenDeviceSet(interfaceClass);
    // With no path filter, no shown list is kept for the set.
    if (set == plat::kInvalidDeviceSet || !T().onlyPath) return set;
    std::vector<std::uint32_t> indexes;
    // Walks the inner set until EnumDeviceInterface fails and keeps the inner index of each
    // interface whose path matches. For example, if only inner interface 2 matches, the view shows
    // it as index 0.
    for (std::uint32_t i = 0; T().inner->EnumDeviceInterface(set, interfaceClass, i); ++i) {
        std::uint32_t required = 0;
        // The first call only asks for the size; the path is compared through c_str() so that the
        // trailing zero in the sized buffer is ignored.
        T().inner->GetDeviceInterfacePath(set, i, nullptr, 0, &required);
        std::string path(required, '\0');
        if (required && T().inner->GetDeviceInterfacePath(set, i, path.data(), required, &required) &&
            path.c_str() == *T().onlyPath)
            indexes.push_back(i);
    }
    // Only the finished list is stored under the lock; the enumeration above touches no shared
    // map.
    std::lock_guard hold(T().mutex);
    T().shown[set] = std::move(indexes);
    return set;
}

// The backend's index behind the view's; false when the view has none there.
bool InnerIndex(plat::DeviceSetHandle set, std::uint32_t index, std::uint32_t* inner) {
    // Unfiltered views use the caller's index unchanged.
    if (!T().onlyPath) {
        *inner = index;
        return true;
    }
    std::lock_guard hold(T().mutex);
    auto it = T().shown.find(set);
    // An unknown set, or an index past the matches, has no interface behind it.
    if (it == T().shown.end() || index >= it->second.size()) return false;
    *inner = it->second[index];
    return true;
}

bool EnumDeviceInterface(plat::DeviceSetHandle set, const plat::InterfaceClass* interfaceClass, std::uint32_t index) {
    std::uint32_t inner = 0;
    if (!InnerIndex(set, index, &inner)) {
        // Ends the view's list the way the platform does, with kErrorNoMoreItems, so callers'
        // enumeration loops stop.
        plat::SetLastError(plat::kErrorNoMoreItems);
        return false;
    }
    return T().inner->EnumDeviceInterface(set, interfaceClass, inner);
}

bool GetDeviceInterfacePath(plat::DeviceSetHandle set, std::uint32_t index, char* path, std::uint32_t pathSize,
                            std::uint32_t* requiredSize) {
    std::uint32_t inner = 0;
    if (!InnerIndex(set, index, &inner)) {
        plat::SetLastError(plat::kErrorNoMoreItems);
        return false;
    }
    return T().inner->GetDeviceInterfacePath(set, inner, path, pathSize, requiredSize);
}

// The shown list is dropped before the inner set closes.
void CloseDeviceSet(plat::DeviceSetHandle set) {
    {
        std::lock_guard hold(T().mutex);
        T().shown.erase(set);
    }
    T().inner->CloseDeviceSet(set);
}

plat::FileHandle OpenDevicePath(const char* path) { return T().inner->OpenDevicePath(path); }
void CloseDevice(plat::FileHandle device) { T().inner->CloseDevice(device); }

bool StartWrite(plat::FileHandle device, const void* buffer, std::uint32_t length, std::uint32_t* transferred,
                plat::IoRecord* io) {
    // The result and LastError of the inner call are what the caller sees, whatever the tracing
    // does.
    const bool done = T().inner->StartWrite(device, buffer, length, transferred, io);
    if (!T().trace) return done;
    KeepError keep;
    // Finished at once, so it is logged now.
    if (done) {
        Trace("out", buffer, length);
    } else if (keep.error == plat::kErrorIoPending) {
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        std::lock_guard hold(T().mutex);
        T().pending[io] = Pending{false, nullptr, std::vector<std::uint8_t>(bytes, bytes + length)};
    } else {
        // Any other failure is logged with the bytes that were to go out.
        Trace("out-failed", buffer, length);
    }
    return done;
}

bool StartRead(plat::FileHandle device, void* buffer, std::uint32_t length, std::uint32_t* transferred,
               plat::IoRecord* io) {
    // The inner call writes into got, so the count is known to the trace even when the caller
    // passes no transferred pointer.
    std::uint32_t got = 0;
    const bool done = T().inner->StartRead(device, buffer, length, &got, io);
    if (transferred) *transferred = got;
    if (!T().trace) return done;
    KeepError keep;
    if (done) {
        Trace("in", buffer, got);
    } else if (keep.error == plat::kErrorIoPending) {
        std::lock_guard hold(T().mutex);
        // A pending read stores only its buffer address, and a read that fails outright is not
        // logged.
        T().pending[io] = Pending{true, static_cast<const std::uint8_t*>(buffer), {}};
    }
    return done;
}

bool GetIoResult(plat::FileHandle device, plat::IoRecord* io, std::uint32_t* transferred, bool wait) {
    std::uint32_t got = 0;
    const bool ok = T().inner->GetIoResult(device, io, &got, wait);
    if (transferred) *transferred = got;
    if (!T().trace) return ok;
    KeepError keep;
    // Still pending, so the record stays for a later call.
    if (!ok && keep.error == plat::kErrorIoPending) return ok;
    Pending op;
    {
        std::lock_guard hold(T().mutex);
        auto it = T().pending.find(io);
        // An IoRecord that no traced pending call started has nothing to log.
        if (it == T().pending.end()) return ok;
        op = std::move(it->second);
        T().pending.erase(it);
    }
    // A read is logged only on success, with the count the result reported, while a write is
    // logged either way from its copied bytes.
    if (op.isRead && ok) Trace("in", op.buffer, got);
    if (!op.isRead) Trace(ok ? "out" : "out-failed", op.sent.data(), static_cast<std::uint32_t>(op.sent.size()));
    return ok;
}

bool CancelIo(plat::FileHandle device) { return T().inner->CancelIo(device); }

bool WaitForIo(plat::FileHandle device, plat::IoRecord* io, std::uint32_t timeoutMs) {
    return T().inner->WaitForIo(device, io, timeoutMs);
}

plat::JobLockResult TakeDeviceJobLock(const char* devicePath, plat::DeviceJobLockHandle* lock, char* refusal,
                                      std::uint32_t refusalSize) {
    return T().inner->TakeDeviceJobLock(devicePath, lock, refusal, refusalSize);
}
void ReleaseDeviceJobLock(plat::DeviceJobLockHandle lock) { T().inner->ReleaseDeviceJobLock(lock); }

bool ListUsbDevices(std::uint16_t vendorId, std::uint16_t productId, plat::UsbDeviceVisitor visit, void* context) {
    return T().inner->ListUsbDevices(vendorId, productId, visit, context);
}

// Aggregate-initialized, so the functions must follow the order of plat::HidBackend's fields.
const plat::HidBackend kTapped{LoadHidLibrary,      FindLibraryEntry,       FreeHidLibrary, OpenDeviceSet,
                               EnumDeviceInterface, GetDeviceInterfacePath, CloseDeviceSet, OpenDevicePath,
                               CloseDevice,         StartWrite,             StartRead,      GetIoResult,
                               CancelIo,            WaitForIo,              TakeDeviceJobLock,
                               ReleaseDeviceJobLock, ListUsbDevices};

}  // namespace

bool StartTrace(const std::string& traceFile) {
    Tap& t = T();
    std::lock_guard hold(t.mutex);
    // A second call while a trace is open keeps the first file and succeeds.
    if (t.trace) return true;
    // Made new, never over a file that is there, even one that appears
    // after a look.
    t.trace = plat::OpenNewFile(traceFile);
    if (!t.trace) {
        // kErrorFileExists gets its own message and any other failure a general one; both say
        // nothing was done.
        console::fail(plat::LastError() == plat::kErrorFileExists
                          ? console::Format(plat::Tr("%s exists already. Nothing was done."), traceFile.c_str())
                          : console::Format(plat::Tr("cannot create the trace file %s. Nothing was done."),
                                            traceFile.c_str()));
        return false;
    }
    t.start = Clock::now();
    return true;
}

// Writes the caller's text into the trace as it is, under the same lock as the traffic lines, so
// the two never mix within a line.
void AppendToTrace(const std::string& text) {
    Tap& t = T();
    std::lock_guard hold(t.mutex);
    if (t.trace) std::fwrite(text.data(), 1, text.size(), t.trace);
}

// kTapped is installed only after the trace file opens; if it cannot be created, false is returned
// and the earlier backend stays in use. Only the address of inner is kept.
bool UseTappedBackend(const plat::HidBackend& inner, const std::optional<std::string>& onlyPath,
                      const std::optional<std::string>& traceFile) {
    Tap& t = T();
    t.inner = &inner;
    t.onlyPath = onlyPath;
    if (traceFile && !StartTrace(*traceFile)) return false;
    plat::UseHidBackend(kTapped);
    return true;
}

// Closes the file and clears the pointer under the lock, so later traffic is no longer traced.
void EndTrace() {
    std::lock_guard hold(T().mutex);
    if (T().trace) std::fclose(T().trace);
    T().trace = nullptr;
}

}  // namespace cli
