/*
 * Drives one fault case end to end against the simulated VUZUZOD and its dialog. Prepare makes a
 * fresh temporary folder holding the job's input file, links the device, and fills its user point
 * area and every page with known old bytes. ApplyFault installs the case's misbehaviour, and
 * PressAndWait queues the answers and presses the job's button. The Check methods then compare
 * screen text, link state, device memory and folder against the case's outcome, measured against
 * the snapshots Prepare took. The database job's reference image, newDatabase_, comes from one
 * clean run of that job and is reused by later database cases.
 */
#include "tests/faults/fault_fixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <random>

#include "core/app_state.h"
#include "resources/resource_ids.h"

namespace vztest {

namespace {

// Each case starts with 700 user points on the device, and the user point file brings 100 more.
constexpr int kOldPoints = 700;
constexpr int kNewPoints = 100;
// Places in the user point area; a count above this is written, but only this many records follow
// it.
constexpr int kAreaPlaces = 819;
// At 3276 records a sector, sector 1 holds 3276 and sector 2 the remaining 724.
constexpr int kDatabaseRecords = 4000;  // sector 1 full, sector 2 in part
// One device page, 32768 bytes; the firmware image and each database sector each fill one page.
constexpr std::size_t kPageSize = 0x8000;
constexpr int kJobButtons[] = {res::kFirmwareButton, res::kSystemDataButton, res::kReadUserDataButton,
                               res::kWriteUserDataButton, res::kEraseUserDataButton};
constexpr const char* kRemark =
    "Please do NOT unplug the USB cable until the message <Finished!> appears in the display.";

using Bytes = std::vector<std::uint8_t>;

// Records unlike each other in every byte; the file's start at 5000.
Bytes PointRecord(int i) {
    // Bytes 0 and 1 are i big-endian, so every record's first two bytes differ; the other eight
    // mix i and k, e.g. i=1, k=2 gives 37+58+90 = 185 = 0xB9.
    Bytes record(10);
    record[0] = static_cast<std::uint8_t>(i >> 8);
    record[1] = static_cast<std::uint8_t>(i);
    for (int k = 2; k < 10; ++k) record[k] = static_cast<std::uint8_t>(i * 37 + k * 29 + 0x5A);
    return record;
}

// Records 0..count-1 back to back, 10 bytes each, as they follow the two count bytes in the user
// point area.
Bytes OldRecords(int count) {
    Bytes bytes;
    for (int i = 0; i < count; ++i) {
        Bytes r = PointRecord(i);
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    return bytes;
}

// Numbered from 5000, so no new record repeats the first two bytes of any of the 700 old ones
// (0..699).
Bytes NewRecords() {
    Bytes bytes;
    for (int i = 0; i < kNewPoints; ++i) {
        Bytes r = PointRecord(5000 + i);
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    return bytes;
}

// Two upper-case digits per byte with no separator: {0x0A, 0xFF} gives "0AFF".
std::string Hex(const std::uint8_t* bytes, std::size_t n) {
    std::string text;
    char digits[3];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        text += digits;
    }
    return text;
}

// Written into a plain buffer: string concatenation here sets off a false
// overlap warning of the cross compiler.
std::string HexRecord(std::uint16_t address, const std::uint8_t* data, std::size_t n) {
    // Room for ':', count, address, type, 255 data bytes, checksum and the terminating NUL.
    char line[16 + 2 * 255];
    int at = std::snprintf(line, sizeof line, ":%02X%04X00", static_cast<unsigned>(n), static_cast<unsigned>(address));
    // The checksum is the two's complement of the low byte of count, both address bytes and the
    // data, so the record's bytes sum to 0 mod 256: n=1 at address 0 with data 0x01 sums to 2 and
    // gives FE.
    unsigned sum = static_cast<unsigned>(n) + (address >> 8) + (address & 0xFFu);
    for (std::size_t i = 0; i < n; ++i) {
        at += std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "%02X", data[i]);
        sum += data[i];
    }
    std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "%02X", (0x100u - (sum & 0xFFu)) & 0xFFu);
    return line;
}

// A whole firmware for GERMAN 3.1, each byte unlike its neighbours.
Bytes NewFirmware() {
    // Fixed seed: every call, here and again in CheckMemory, yields the same image.
    Bytes image(kPageSize);
    std::mt19937 random(11);
    for (std::uint8_t& b : image) b = static_cast<std::uint8_t>(random());
    // The last two bytes are set after the fill, so they hold these values whatever the generator
    // gave.
    image[0x7FFE] = 0x02;
    image[0x7FFF] = 0x31;
    return image;
}

// What the device held before the job, page by page.
Bytes OldPage(int page) {
    // The page*41 term makes each page's bytes differ from the others', so data written to the
    // wrong page does not match.
    Bytes bytes(kPageSize);
    for (std::size_t i = 0; i < kPageSize; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + page * 41 + 3);
    return bytes;
}

std::string ReadBytes(const std::filesystem::path& path) {
    // A file that cannot be opened yields an empty string rather than an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Only the folder's top-level entries, keyed by UTF-8 file name.
std::map<std::string, std::string> FolderContents(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[Utf8(entry.path().filename())] = ReadBytes(entry.path());
    return files;
}

// Names for the trace text Describe builds; a value outside the listed ones reads "?".
const char* JobName(Job job) {
    switch (job) {
        case Job::Firmware: return "firmware";
        case Job::Database: return "database";
        case Job::WritePoints: return "write user points";
        case Job::ReadPoints: return "read user points";
        case Job::Erase: return "erase";
    }
    return "?";
}

const char* FaultName(Fault fault) {
    switch (fault) {
        case Fault::None: return "no fault";
        case Fault::Unplug: return "unplugged at report";
        case Fault::Never: return "never completes: report";
        case Fault::CompleteWithError: return "completes with an error: report";
        case Fault::Stall: return "stalls: report";
        case Fault::StallPastPolls: return "stalls past its polls: report";
        case Fault::ThroughDuringCancel: return "goes through while cancelled: report";
        case Fault::ShortCount: return "short byte count: report";
        case Fault::FailRead: return "feature read fails:";
        case Fault::WrongChecksum: return "wrong checksum";
        case Fault::OtherProgramStatus: return "another program's status";
        case Fault::ModeAtLink: return "mode code at the link";
        case Fault::ModeAfterSetMode: return "mode code after CMD_SETMODE";
        case Fault::DeviceCount: return "user point count";
    }
    return "?";
}

// The dialog button that starts each job; 0 for a value outside the listed ones.
int Button(Job job) {
    switch (job) {
        case Job::Firmware: return res::kFirmwareButton;
        case Job::Database: return res::kSystemDataButton;
        case Job::WritePoints: return res::kWriteUserDataButton;
        case Job::ReadPoints: return res::kReadUserDataButton;
        case Job::Erase: return res::kEraseUserDataButton;
    }
    return 0;
}

// The three jobs that may change the user point area; CheckMemory requires it unchanged for all
// others.
bool IsUserPointJob(Job job) { return job == Job::WritePoints || job == Job::ReadPoints || job == Job::Erase; }

// The image as the device should hold it: the new bytes up to stored, the old after.
Bytes Mixed(const Bytes& fresh, const Bytes& old, int stored) {
    // The first `stored` bytes come from fresh and the rest stay old: stored 100 gives bytes 0..99
    // new; a stored beyond fresh.size() copies only fresh.size() bytes.
    Bytes bytes(old);
    std::copy_n(fresh.begin(), std::min<std::size_t>(static_cast<std::size_t>(stored), fresh.size()), bytes.begin());
    return bytes;
}

// Text form with four leading bytes before the stamp; each record's first field is i*7919 mod
// 65536, spreading records over the bands (first field / 10000): i=1 gives 7919, band 0, and i=2
// gives 15838, band 1.
std::string DatabaseFile() {
    // Version stamp 31/12/2008 23:59:59, then records of twenty digits.
    std::string text = "00112233081231235959\n";
    for (int i = 0; i < kDatabaseRecords; ++i) {
        auto u = static_cast<std::uint32_t>(i);
        std::uint32_t first = (u * 7919u) % 65536u;
        const std::uint8_t record[10] = {static_cast<std::uint8_t>(first >> 8), static_cast<std::uint8_t>(first),
                                         static_cast<std::uint8_t>(u >> 8),     static_cast<std::uint8_t>(u),
                                         static_cast<std::uint8_t>(u * 3),      static_cast<std::uint8_t>(~u),
                                         0x12, 0x34, static_cast<std::uint8_t>(u * 5), 0xA5};
        text += Hex(record, sizeof record) + "\n";
    }
    return text;
}

// 32768 / 16 = 2048 data records with CRLF line ends, then the end-of-file record.
std::string FirmwareFile() {
    Bytes image = NewFirmware();
    std::string text;
    for (std::size_t at = 0; at < image.size(); at += 16)
        text += HexRecord(static_cast<std::uint16_t>(at), image.data() + at, 16) + "\r\n";
    return text + ":00000001FF\r\n";
}

// Four comment lines, the third naming 100 points, then 100 lines of twenty hex digits.
std::string UserPointFile() {
    Bytes records = NewRecords();
    std::string text = ";========================\n; Korvante VUZUZOD \n; Points : 100 \n;========================\n";
    for (std::size_t at = 0; at < records.size(); at += 10) text += Hex(records.data() + at, 10) + "\n";
    return text;
}

}  // namespace

// For example "database, linked in mode N, stalls: report 3", shown by SCOPED_TRACE in every
// failure of the case.
std::string Describe(const Case& c) {
    return std::string(JobName(c.job)) + ", linked in mode " + std::to_string(c.linkedIn) + ", " + FaultName(c.fault) +
           " " + std::to_string(c.at);
}

// The policies are cleared before SystemTest::TearDown because their lambdas capture this case's
// device pointer and counters.
void FaultTest::TearDown() {
    if (device) {
        // The policies refer to the case that set them.
        device->setWritePolicy(nullptr);
        device->failFeatureReads(nullptr);
    }
    SystemTest::TearDown();
    if (!folder_.empty()) {
        // Removal errors go to the error_code, so a folder that cannot be removed does not throw
        // out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

// Stops after Prepare on a fatal failure, since the later steps need the device and snapshots it
// sets up.
void FaultTest::RunCase(const Case& c) {
    SCOPED_TRACE(Describe(c));
    Prepare(c);
    if (HasFatalFailure()) return;
    ApplyFault(c);
    PressAndWait(c);
    CheckWords(c);
    CheckLink(c);
    CheckMemory(c);
    CheckFiles(c);
}

void FaultTest::Prepare(const Case& c) {
    // Made before Restart: NewDatabase restarts and runs a whole job itself, which would undo this
    // case's setup if it came later. It runs once, and only when a database case needs it.
    if (c.job == Job::Database && newDatabase_.empty()) newDatabase_ = NewDatabase();
    Restart();
    // The atomic serial keeps two names distinct even when the clock gives the same tick.
    static std::atomic<int> serial{0};
    folder_ = std::filesystem::temp_directory_path() /
              ("vz_faults_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "_" +
               std::to_string(serial++));
    std::filesystem::create_directories(folder_);
    // A file the user saved before, beside the one the job takes.
    WriteBytes(folder_ / "earlier points.txt", UserPointFile());
    // Cleared so each job sees only its own path; Erase sets neither.
    input_.clear();
    output_.clear();
    switch (c.job) {
        case Job::Firmware: input_ = Utf8(folder_ / "new firmware.hex"); WriteBytes(folder_ / "new firmware.hex", FirmwareFile()); break;
        case Job::Database: input_ = Utf8(folder_ / "database.txt"); WriteBytes(folder_ / "database.txt", DatabaseFile()); break;
        case Job::WritePoints: input_ = Utf8(folder_ / "trip.txt"); WriteBytes(folder_ / "trip.txt", UserPointFile()); break;
        case Job::ReadPoints: output_ = Utf8(folder_ / "saved points.txt"); break;
        case Job::Erase: break;
    }
    // Taken after the inputs are written, so CheckFiles also requires the job's own input file
    // unchanged.
    filesBefore_ = FolderContents(folder_);

    // ModeAtLink links with c.at as the mode code instead of the case's linkedIn.
    OpenLinked(c.fault == Fault::ModeAtLink ? static_cast<std::uint8_t>(c.at) : c.linkedIn);
    // DeviceCount stores c.at as the count; with c.at above 819 the area holds that count beside
    // only 819 records.
    const int count = c.fault == Fault::DeviceCount ? c.at : kOldPoints;
    Bytes area = {static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)};
    Bytes records = OldRecords(std::min(count, kAreaPlaces));
    area.insert(area.end(), records.begin(), records.end());
    device->setUserArea(area);
    // Each page is selected in turn and filled through the window.
    for (int page = 0; page < sim::Vuzuzod::kPageCount; ++page) {
        device->setPage(static_cast<std::uint8_t>(page));
        device->poke(sim::Vuzuzod::kWindowAddress, OldPage(page));
    }
    // Page 0 is selected again before low memory is read: peek(0, window address) takes everything
    // below the window.
    device->setPage(0);
    lowBefore_ = device->peek(0, sim::Vuzuzod::kWindowAddress);
    pagesBefore_.clear();
    for (int page = 0; page < sim::Vuzuzod::kPageCount; ++page) pagesBefore_.push_back(device->pageBytes(page));
    // Cleared so the checks count only the reports and sleeps of the job itself.
    device->clearReports();
    ClearSleeps();
}

void FaultTest::ApplyFault(const Case& c) {
    sim::Vuzuzod* dev = device.get();
    const auto at = static_cast<std::size_t>(c.at);
    // Starts of report `at`, the retries included.
    auto starts = std::make_shared<int>(0);
    // The policy sees every write but acts only while the device has taken exactly `at` reports;
    // `start` then counts tries of that report from 0, so a retry sees 1.
    auto atReport = [dev, at, starts](std::function<sim::WriteBehaviour(int start)> behaviour) {
        dev->setWritePolicy([dev, at, starts, behaviour](int, const std::uint8_t*) {
            if (dev->reportCount() != at) return sim::WriteBehaviour{};
            return behaviour((*starts)++);
        });
    };
    using B = sim::WriteBehaviour;
    switch (c.fault) {
        case Fault::None:
        case Fault::ModeAtLink:
        case Fault::DeviceCount: break;
        case Fault::Unplug: device->unplugAtReport(c.at); break;
        case Fault::Never: atReport([](int) { return B{B::Never}; }); break;
        case Fault::CompleteWithError: atReport([](int) { return B{B::CompleteWithError}; }); break;
        // Only the first try is slow, completing after kStallPolls polls; any retry behaves
        // normally.
        case Fault::Stall: atReport([](int start) { return start == 0 ? B{B::AfterPolls, kStallPolls} : B{}; }); break;
        // The first try never completes; a retry goes through.
        case Fault::StallPastPolls: atReport([](int start) { return start == 0 ? B{B::Never} : B{}; }); break;
        case Fault::ThroughDuringCancel:
            atReport([](int start) { return start == 0 ? B{B::CompletesDuringCancel} : B{}; });
            break;
        case Fault::ShortCount:
            atReport([](int start) {
                B b{};
                // Only the first try reports 64 bytes written.
                if (start == 0) b.bytesReported = 64;
                return b;
            });
            break;
        // Only feature read number `at` fails.
        case Fault::FailRead: device->failFeatureReads([at](int index) { return index == static_cast<int>(at); }); break;
        case Fault::WrongChecksum: device->forceChecksum(static_cast<std::uint8_t>(c.at)); break;
        case Fault::OtherProgramStatus:
            // As a program of old, which linked without looking at the job
            // lock, would ask: the device abandons the write under way.
            allowViolations = true;
            // While report `at` goes out, a second exchange is slipped in: a status command and a
            // read of its reply.
            dev->setWritePolicy([dev, at](int, const std::uint8_t*) {
                if (dev->reportCount() == at) {
                    sim::Report status{};
                    status[1] = sim::Vuzuzod::kCmdGetStatus;
                    dev->receive(status.data(), static_cast<std::uint32_t>(status.size()));
                    std::uint8_t reply[65] = {};
                    dev->readFeature(reply, sizeof reply);
                }
                return sim::WriteBehaviour{};
            });
            break;
        case Fault::ModeAfterSetMode:
            // With the upgrade mode as c.at nothing changes; otherwise SetMode is ignored and the
            // device reports mode c.at.
            if (c.at != sim::Vuzuzod::kModeUpgrade) {
                device->ignoreSetMode(true);
                device->setModeCode(static_cast<std::uint8_t>(c.at));
            }
            break;
    }
}

namespace {

bool IsUpgrade(Job job) { return job == Job::Firmware || job == Job::Database; }

// A whole upgrade's last word: the device stays in upgrade mode until re-plugged.
const std::string kReplug = "Unplug the VUZUZOD and plug it in again: it stays in upgrade mode until then.";

}  // namespace

void FaultTest::PressAndWait(const Case& c) {
    // All answers are queued before the button is pressed, each box answered OK.
    for (const std::string& text : c.outcome.boxes) ui.expectBox(text, plat::kAnswerOk);
    // A finished upgrade ends with the re-plug box, which the case's list does not include.
    if (c.outcome.done && IsUpgrade(c.job)) ui.expectBox(kReplug, plat::kAnswerOk);
    if (c.outcome.picksFile) ui.expectFileDialog(c.job == Job::ReadPoints ? output_ : input_);
    if (c.job == Job::ReadPoints) {
        // The save dialog gets "ALL" in its number field, then Save As.
        ui.onModalDialog(res::kSaveUserDataDialog, [this](plat::WindowHandle d) {
            ui.setText(d, res::kNumberEdit, "ALL");
            ui.command(d, res::kSaveAsButton);
        });
    }
    ui.command(dlg, Button(c.job));
    // The database job runs on a worker thread; its end is waited for for up to 60000 ms.
    if (c.job == Job::Database) {
        EXPECT_TRUE(ui.pumpUntil([] { return vz::g_app.hWorkerThread == nullptr; }, 60000));
    }
    // The device changes that came during the job, and the worker's end.
    ui.pumpPosted();
}

void FaultTest::CheckWords(const Case& c) {
    EXPECT_TRUE(ui.pendingExpectations().empty()) << "boxes that never came: " << ui.pendingExpectations().size();
    // The case's boxes plus the re-plug box of a finished upgrade, and no others.
    EXPECT_EQ(ui.boxes().size(), c.outcome.boxes.size() + (c.outcome.done && IsUpgrade(c.job) ? 1 : 0));
    EXPECT_EQ(ui.pendingFileDialogs(), 0u);
    const std::string status = ui.text(dlg, res::kStatusText);
    const std::string sector = ui.text(dlg, res::kSectorText);
    // "Finished !" is said once, at the job's end, or not at all: never of a
    // step on the way, which the owner could take for the end.
    const std::vector<std::string> said = ui.textHistory(dlg, res::kStatusText);
    // Exactly one "Finished" status when the job finished and is not a read, and it must be the
    // last status shown.
    const auto finished = std::count_if(said.begin(), said.end(),
                                        [](const std::string& text) { return text.starts_with("Finished"); });
    EXPECT_EQ(finished, c.outcome.done && c.job != Job::ReadPoints ? 1 : 0);
    if (finished == 1) {
        EXPECT_TRUE(said.back().starts_with("Finished"));
    }
    if (c.outcome.done) {
        switch (c.job) {
            case Job::Firmware:
            case Job::Erase: EXPECT_EQ(status, "Finished !                     "); break;
            case Job::Database: EXPECT_EQ(sector, "ALL DONE !!"); break;
            case Job::WritePoints: {
                // All 100 of the file's points after the 700, or the first that fit after a count set by the case.
                const int before = c.fault == Fault::DeviceCount ? c.at : 700;
                EXPECT_EQ(status, "Finished ! Wrote " + std::to_string(c.outcome.stored - before) +
                                      " user points and read them back; the VUZUZOD holds " +
                                      std::to_string(c.outcome.stored) + " of 819.");
                break;
            }
            case Job::ReadPoints: EXPECT_EQ(status, "Saved 700 user points to " + output_); break;
        }
    } else {
        // The failure is told in words, and nothing on screen claims success.
        EXPECT_FALSE(c.outcome.boxes.empty());
        // rfind(x, 0) is 0 only when the status starts with x.
        EXPECT_NE(status.rfind("Finished", 0), 0u) << status;
        EXPECT_NE(status.rfind("Saved", 0), 0u) << status;
        EXPECT_NE(sector, "ALL DONE !!");
    }
    // The time asked for: the sleeps, and the time-out of every wait for a
    // report's write.
    std::vector<std::uint32_t> sleeps = Sleeps(), waits = Waits();
    // The sleeps plus the time-outs of all waits must equal the outcome's waitedMs exactly.
    EXPECT_EQ(std::accumulate(sleeps.begin(), sleeps.end(), std::uint32_t{0}) +
                  std::accumulate(waits.begin(), waits.end(), std::uint32_t{0}),
              c.outcome.waitedMs);
}

void FaultTest::CheckLink(const Case& c) {
    // A null modeAfter means the case ends unlinked.
    const bool linked = c.outcome.modeAfter != nullptr;
    // An upgrade that left the device in upgrade mode asks for a re-plug
    // until it comes.
    const bool replug = linked && IsUpgrade(c.job) && std::string(c.outcome.modeAfter) == "UPGRADE MODE";
    EXPECT_EQ(ui.text(dlg, res::kLinkText),
              replug ? "Unplug the VUZUZOD and plug it in again" : linked ? "KORVANTE is linked" : "KORVANTE is unlinked");
    EXPECT_EQ(ui.text(dlg, res::kModeText), linked ? c.outcome.modeAfter : "");
    // All five job buttons are enabled exactly while linked.
    for (int id : kJobButtons) EXPECT_EQ(ui.enabled(dlg, id), linked) << "button " << id;
}

void FaultTest::CheckMemory(const Case& c) {
    const int stored = c.outcome.stored;
    Bytes low = device->peek(0, sim::Vuzuzod::kWindowAddress);
    const std::size_t areaAt = sim::Vuzuzod::kUserAreaAddress, areaEnd = areaAt + sim::Vuzuzod::kUserAreaSize;
    // Low memory outside the user point area must match the bytes from before the job.
    EXPECT_TRUE(std::equal(low.begin(), low.begin() + areaAt, lowBefore_.begin())) << "below the user point area";
    EXPECT_TRUE(std::equal(low.begin() + areaEnd, low.end(), lowBefore_.begin() + areaEnd)) << "above it";

    Bytes area(low.begin() + areaAt, low.begin() + areaEnd), areaBefore(lowBefore_.begin() + areaAt,
                                                                             lowBefore_.begin() + areaEnd);
    if (!IsUserPointJob(c.job)) {
        EXPECT_EQ(area, areaBefore) << "user point area";
    } else if (stored > kAreaPlaces) {
        EXPECT_EQ(area, areaBefore) << "a count beyond the area is left alone";
    } else {
        // The count is big-endian; the records are the old ones (at most 819), followed for
        // WritePoints by the new ones, and only the first `stored` are compared: stored 800 means
        // 700 old plus 100 new.
        EXPECT_EQ(area[0] * 256 + area[1], stored) << "user point count";
        Bytes records = OldRecords(std::min(areaBefore[0] * 256 + areaBefore[1], kAreaPlaces));
        if (c.job == Job::WritePoints) {
            Bytes added = NewRecords();
            records.insert(records.end(), added.begin(), added.end());
        }
        // Guards the comparison below from reading past the expected records.
        ASSERT_LE(static_cast<std::size_t>(stored) * 10, records.size());
        EXPECT_TRUE(std::equal(records.begin(), records.begin() + stored * 10, area.begin() + 2))
            << "the counted records";
    }

    for (int page = 0; page < sim::Vuzuzod::kPageCount; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        Bytes want = pagesBefore_[static_cast<std::size_t>(page)];
        // Page 0 carries the firmware; its first `stored` bytes should be new.
        if (c.job == Job::Firmware && page == 0) want = Mixed(NewFirmware(), want, stored);
        if (c.job == Job::Database && page > 0) {
            // Page k holds reference bytes from (k-1)*32768. stored 40000 gives page 1 all new,
            // page 2 its first 7232 bytes, page 3 none.
            const int from = (page - 1) * static_cast<int>(kPageSize);
            Bytes fresh(newDatabase_.begin() + from, newDatabase_.begin() + from + static_cast<long>(kPageSize));
            want = Mixed(fresh, want, std::clamp(stored - from, 0, static_cast<int>(kPageSize)));
        }
        Bytes have = device->pageBytes(page);
        if (have == want) continue;
        auto differ = std::mismatch(have.begin(), have.end(), want.begin());
        // Only the first differing offset is reported, not two 32 KiB dumps.
        ADD_FAILURE() << "first difference at offset " << (differ.first - have.begin());
    }
}

void FaultTest::CheckFiles(const Case& c) {
    std::map<std::string, std::string> after = FolderContents(folder_);
    // Every earlier file must remain byte for byte; a missing one stops the check.
    for (const auto& [name, bytes] : filesBefore_) {
        auto found = after.find(name);
        ASSERT_NE(found, after.end()) << name << " is gone";
        EXPECT_TRUE(found->second == bytes) << name << " changed";
        after.erase(found);
    }
    // Only a read that went through leaves a file, and a whole one.
    if (c.job == Job::ReadPoints && c.outcome.done) {
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(Utf8(folder_ / after.begin()->first), output_);
        const std::string& text = after.begin()->second;
        EXPECT_NE(text.find("; Points : 700 \n"), std::string::npos);
        Bytes last = PointRecord(kOldPoints - 1);
        EXPECT_EQ(text.substr(text.size() - 21), Hex(last.data(), last.size()) + "\n");
    } else {
        for (const auto& [name, bytes] : after) ADD_FAILURE() << "a file was left: " << name;
    }
}

std::vector<std::uint8_t> FaultTest::NewDatabase() {
    // A clean database job on a restarted device: the remark, the version from the file's stamp
    // and the re-plug box are answered, and the dialog picks the temporary file.
    Restart();
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("vz_faults_db_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                                        ".txt");
    WriteBytes(path, DatabaseFile());
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    ui.expectBox(kRemark);
    ui.expectBox("System Data Version : 31/12/2008 - 23:59:59");
    ui.expectBox(kReplug);
    ui.expectFileDialog(Utf8(path));
    ui.command(dlg, res::kSystemDataButton);
    EXPECT_TRUE(ui.pumpUntil([] { return vz::g_app.hWorkerThread == nullptr; }, 60000));
    std::filesystem::remove(path);
    EXPECT_EQ(ui.text(dlg, res::kSectorText), "ALL DONE !!");
    // Pages 1 onward, joined in order, make the reference image CheckMemory cuts back into pages.
    Bytes sectors;
    for (int page = 1; page < sim::Vuzuzod::kPageCount; ++page) {
        Bytes bytes = device->pageBytes(page);
        sectors.insert(sectors.end(), bytes.begin(), bytes.end());
    }
    return sectors;
}

}  // namespace vztest
