// The simulated VUZUZOD and its bus, driven through the same platform calls
// that the program makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "platform/hid.h"
#include "platform/kernel.h"
#include "simulator/bus/sim_bus.h"
#include "simulator/model/vuzuzod_model.h"
#include "tests/simulator/ui_stub.h"

namespace {

using sim::Bus;
using sim::Report;
using sim::Vuzuzod;
using sim::WriteBehaviour;

// Error numbers that the tests compare with LastError where no named platform constant is used: a
// bad or closed handle, the end of an interface enumeration, a write that fails at once without a
// chosen error, and an interface that refuses to open.
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorNoMoreItems = 259;
constexpr std::uint32_t kErrorGeneralFailure = 31;
constexpr std::uint32_t kErrorAccessDenied = 5;

// Byte 0 is the report ID and stays 0, byte 1 holds the command code and byte 2 its one parameter.
// The array is value-initialised, so every other byte is zero.
Report Command(std::uint8_t code, std::uint8_t parameter = 0) {
    Report report{};
    report[1] = code;
    report[2] = parameter;
    return report;
}

// A read or write command: byte 2 carries the region, then the address and the length follow, each
// big-endian over two bytes. Example: address 0x4010 with length 64 gives bytes 3 to 6 = 0x40,
// 0x10, 0x00, 0x40.
Report Transfer(std::uint8_t code, std::uint8_t region, std::uint16_t address, std::uint16_t length) {
    Report report = Command(code, region);
    report[3] = static_cast<std::uint8_t>(address >> 8);
    report[4] = static_cast<std::uint8_t>(address);
    report[5] = static_cast<std::uint8_t>(length >> 8);
    report[6] = static_cast<std::uint8_t>(length);
    return report;
}

// Data reports as the program fills them: 63 bytes each, and the bytes after
// a short last chunk still hold junk that the device must ignore.
std::vector<Report> DataReports(const std::vector<std::uint8_t>& data) {
    std::vector<Report> reports;
    Report report;
    // The array is filled with 0xEE once and never cleared. After a short last chunk, the
    // remaining bytes therefore hold 0xEE, or the previous chunk's bytes when there was an earlier
    // chunk. That leftover is the junk the write tests check is never stored.
    report.fill(0xEE);
    for (std::size_t at = 0; at < data.size(); at += 63) {
        // Bytes 0 and 1, the report ID and the command byte, are zeroed in every data report. The
        // payload starts at byte 2.
        report[0] = 0;
        report[1] = 0;
        // The chunk size is the smaller of 63 and what remains. Example: 64 bytes give chunks of
        // 63 and 1, 126 give two full chunks, and 189 give three.
        std::size_t n = std::min<std::size_t>(63, data.size() - at);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), n, report.begin() + 2);
        reports.push_back(report);
    }
    return reports;
}

std::uint8_t Sum(const std::vector<std::uint8_t>& data) {
    // The sum is accumulated as unsigned and then truncated to one byte, the width of status byte
    // 6. Example: 0xA1 + 0xA2 + 0xA3 = 0x1E6, which truncates to 0xE6.
    return static_cast<std::uint8_t>(std::accumulate(data.begin(), data.end(), 0u));
}

// The defaults are no polls, 65 bytes reported as transferred and error 0. The cases below show
// that FailAtOnce with error 0 yields kErrorGeneralFailure, and yields the chosen number
// otherwise.
WriteBehaviour Behaviour(WriteBehaviour::Kind kind, int polls = 0, std::uint32_t bytes = 65, std::uint32_t error = 0) {
    WriteBehaviour behaviour;
    behaviour.kind = kind;
    behaviour.polls = polls;
    behaviour.bytesReported = bytes;
    behaviour.error = error;
    return behaviour;
}

// Zero timeout: WaitForEvents returns 0, the index of the one event, only when that event is
// already set. Any other result counts as not signalled.
bool IsSignalled(plat::EventHandle event) { return plat::WaitForEvents(1, &event, 0) == 0; }

// One plugged VUZUZOD with one handle open on it.
class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The bus is a singleton, so it is reset first. This keeps an earlier test's devices,
        // handles, policies, misuses and fault settings from carrying over. Several tests call
        // SetUp again per case for the same reason.
        Bus::instance().reset();
        device = std::make_shared<Vuzuzod>();
        // The fixture keeps its own pointer to the plugged device. Tests use it to inspect memory,
        // reports and violations, and to set fault injection directly.
        Bus::instance().plug(device);
        handle = plat::OpenDevicePath(Bus::kDefaultPath);
        ASSERT_NE(handle, plat::kInvalidFile);
        // The HID entry points are reached through the loaded library and looked up by name, the
        // same route the program takes. A missing entry fails the fixture here.
        plat::LibraryHandle library = plat::LoadHidLibrary("HID.DLL");
        getFeature = reinterpret_cast<plat::HidGetFeatureFn>(plat::FindLibraryEntry(library, "HidD_GetFeature"));
        getAttributes =
            reinterpret_cast<plat::HidGetAttributesFn>(plat::FindLibraryEntry(library, "HidD_GetAttributes"));
        ASSERT_NE(getFeature, nullptr);
        ASSERT_NE(getAttributes, nullptr);
    }

    void TearDown() override {
        // A test that closed the handle itself sets it to kInvalidFile, so the handle is closed
        // once only. Resetting it lets the per-case loops call TearDown and SetUp again, and then
        // the automatic TearDown, without double closes.
        if (handle != plat::kInvalidFile) plat::CloseDevice(handle);
        handle = plat::kInvalidFile;
        // Every test must end with no broken IoRecord rules recorded on the bus. The misuse test
        // resets the bus to clear its deliberate ones.
        EXPECT_TRUE(Bus::instance().misuses().empty());
    }

    // Sends one report as the program does: started, then waited for.
    bool Send(const Report& report) {
        plat::IoRecord io{};
        std::uint32_t written = 0;
        // StartWrite returns true when the write finished at once. False with IoPending means it
        // is under way, and it is then collected with the blocking GetIoResult. Any other error
        // fails the send. Every write here is 65 bytes.
        if (plat::StartWrite(handle, report.data(), 65, &written, &io)) return true;
        if (plat::LastError() != plat::kErrorIoPending) return false;
        return plat::GetIoResult(handle, &io, &written, true);
    }

    void SendAll(const std::vector<Report>& reports) {
        for (const Report& report : reports) ASSERT_TRUE(Send(report));
    }

    Report Feature() {
        Report reply;
        // The reply is prefilled with 0xEE so that bytes the device leaves alone stand out, and
        // report ID 0 goes in byte 0. HidD_GetFeature must return 1 for success.
        reply.fill(0xEE);
        reply[0] = 0;
        EXPECT_EQ(getFeature(handle, reply.data(), 65), 1);
        return reply;
    }

    Report Status() {
        // A status query takes two steps: GetStatus is written as a report, then the answer is
        // fetched as a feature report. The tests read the mode from byte 4 and the readback
        // checksum from byte 6.
        EXPECT_TRUE(Send(Command(Vuzuzod::kCmdGetStatus)));
        return Feature();
    }

    // Shared with the bus, which holds it while plugged. Unplug and replug in the plugging test
    // reuse this same object.
    std::shared_ptr<Vuzuzod> device;
    plat::FileHandle handle = plat::kInvalidFile;
    plat::HidGetFeatureFn getFeature = nullptr;
    plat::HidGetAttributesFn getAttributes = nullptr;
};

// --- the command set ---------------------------------------------------------------

TEST_F(SimulatorTest, WriteStoresTheBlockAtItsAddressAndStatusByte6IsItsReadbackSum) {
    std::vector<std::uint8_t> data(64);
    // The values 0xC0 + 7i wrap past 0xFF (i = 63 gives 633, stored as 0x79), so the checksum is
    // checked modulo 256.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0xC0 + i * 7);
    // Region 2 writes need page 128 selected first. The violation cases show that any other page
    // stores nothing.
    ASSERT_TRUE(Send(Command(Vuzuzod::kCmdSetPage, 128)));
    // Region 2 at 0x4010 lands at offset 0x10 of userArea, the offset checked below, so the user
    // area starts at 0x4000.
    ASSERT_TRUE(Send(Transfer(Vuzuzod::kCmdWrite, 2, 0x4010, 64)));
    std::vector<Report> chunks = DataReports(data);
    // 64 bytes need two data reports, 63 and then 1. The second report carries junk after its one
    // byte.
    ASSERT_EQ(chunks.size(), 2u);
    SendAll(chunks);

    Report status = Status();
    EXPECT_EQ(status[4], Vuzuzod::kModeUserData);
    EXPECT_EQ(status[6], Sum(data));
    EXPECT_EQ(device->lastChecksum(), Sum(data));
    std::vector<std::uint8_t> area = device->userArea();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), area.begin() + 0x10));
    // The bytes on both sides of the 64 stored must stay zero. This shows that the write neither
    // started early nor ran into the junk.
    EXPECT_EQ(area[0x0F], 0);
    EXPECT_EQ(area[0x10 + 64], 0) << "the junk after the last chunk must not be stored";
    // The five reports are SetPage, Write, the two data reports and the GetStatus sent by Status.
    // The feature read that follows is not a report.
    EXPECT_EQ(device->reports().size(), 5u);
    EXPECT_EQ(device->reports()[1], Transfer(Vuzuzod::kCmdWrite, 2, 0x4010, 64));
    EXPECT_TRUE(device->violations().empty());
}

TEST_F(SimulatorTest, ReadAnswersOneFeatureReportPer63BytesThenFallsIdle) {
    std::vector<std::uint8_t> data(126);
    // Bytes 1 to 126, none of them zero, so a missed copy would show.
    std::iota(data.begin(), data.end(), std::uint8_t{1});
    // poke writes straight into device memory, with no reports involved, so the read has something
    // to return.
    device->poke(0x4000, data);
    // After a read command, each feature read returns the next 63 bytes from byte 2 on. 126 bytes
    // need exactly two replies, after which the device falls idle.
    ASSERT_TRUE(Send(Transfer(Vuzuzod::kCmdRead, 2, 0x4000, 126)));

    Report first = Feature();
    Report second = Feature();
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 63, first.begin() + 2));
    EXPECT_TRUE(std::equal(data.begin() + 63, data.end(), second.begin() + 2));
    EXPECT_EQ(device->featureReadCount(), 2);
    EXPECT_TRUE(device->violations().empty());

    // A third feature read finds no reply pending. The device records one violation instead of
    // repeating or inventing data.
    Feature();
    ASSERT_EQ(device->violations().size(), 1u) << "a third reply was asked for after the read had ended";
    EXPECT_NE(device->violations()[0].find("no reply pending"), std::string::npos);
}

TEST_F(SimulatorTest, WindowWritesLandInTheSelectedPage) {
    // Page 0 starts all 0xFF and every other page all zero. The later checks against 0 and 0xFF
    // depend on these starting values.
    EXPECT_TRUE(std::ranges::all_of(device->pageBytes(0), [](std::uint8_t b) { return b == 0xFF; }));
    for (int page = 1; page < Vuzuzod::kPageCount; ++page)
        EXPECT_TRUE(std::ranges::all_of(device->pageBytes(page), [](std::uint8_t b) { return b == 0x00; }));

    ASSERT_TRUE(Send(Command(Vuzuzod::kCmdSetPage, 3)));
    // Region 0 is the window. Address 0x8100 lands at offset 0x100 of whichever page SetPage
    // chose, here page 3.
    ASSERT_TRUE(Send(Transfer(Vuzuzod::kCmdWrite, 0, 0x8100, 3)));
    SendAll(DataReports({0xA1, 0xA2, 0xA3}));

    std::vector<std::uint8_t> page3 = device->pageBytes(3);
    EXPECT_EQ((std::vector<std::uint8_t>(page3.begin() + 0x100, page3.begin() + 0x103)),
              (std::vector<std::uint8_t>{0xA1, 0xA2, 0xA3}));
    // The byte after the three written, and the same offset in the neighbouring page 2, must stay
    // zero.
    EXPECT_EQ(page3[0x103], 0);
    EXPECT_EQ(device->pageBytes(2)[0x100], 0);
    EXPECT_EQ(device->peek(0x0100, 3), (std::vector<std::uint8_t>{0, 0, 0})) << "nothing below the window";
    // Example: the readback sum is 0xA1 + 0xA2 + 0xA3 = 0x1E6, so status byte 6 is 0xE6.
    EXPECT_EQ(Status()[6], static_cast<std::uint8_t>(0xA1 + 0xA2 + 0xA3));
    EXPECT_TRUE(device->violations().empty());

    // peek reads through the window as it stands now. With page 0 selected it shows 0xFF where
    // page 3 holds 0xA1.
    ASSERT_TRUE(Send(Command(Vuzuzod::kCmdSetPage, 0)));
    EXPECT_EQ(device->peek(0x8100, 1)[0], 0xFF) << "the window shows the page selected now";
}

TEST_F(SimulatorTest, ProtocolViolationsAreRecordedAndStoreNothingWrong) {
    // Each case sends its reports to a fresh device and expects exactly one violation, whose text
    // contains expected. It then runs an optional check of what was stored or done.
    struct Case {
        const char* name;
        std::vector<Report> reports;
        const char* expected;
        std::function<void(const Vuzuzod&)> check;
    };
    // One full data report of 63 bytes of 0x5A, the start of a 100-byte write. 100 - 63 leaves the
    // 37 bytes that the violation text names.
    std::vector<Report> partial = DataReports(std::vector<std::uint8_t>(63, 0x5A));
    const std::vector<Case> cases = {
        {"region-2 write without page 128",
         {Command(Vuzuzod::kCmdSetPage, 0), Transfer(Vuzuzod::kCmdWrite, 2, 0x4000, 2), DataReports({0x11, 0x22})[0]},
         "need page 128",
         [](const Vuzuzod& d) {
             EXPECT_EQ(d.peek(0x4000, 2), (std::vector<std::uint8_t>{0, 0}));
             // Status byte 6 reports what was really stored. Nothing was stored, so the readback
             // sum stays 0.
             EXPECT_EQ(d.lastChecksum(), 0) << "the readback shows what was really stored";
         }},
        {"window write with page 128",
         {Command(Vuzuzod::kCmdSetPage, 128), Transfer(Vuzuzod::kCmdWrite, 0, 0x8000, 2), DataReports({0x11, 0x22})[0]},
         "needs a page 0-7",
         [](const Vuzuzod& d) {
             // Page 128 does not select a window page, so no page 0 to 7 may receive the first
             // byte 0x11.
             for (int page = 0; page < Vuzuzod::kPageCount; ++page) EXPECT_NE(d.pageBytes(page)[0], 0x11);
         }},
        {"unknown command", {Command(0x42)}, "unknown command code 66", nullptr},
        {"data report without a write", {DataReports({0x11})[0]}, "no CMD_WRITE expects data",
         [](const Vuzuzod& d) { EXPECT_EQ(d.peek(0x4000, 1)[0], 0); }},
        {"command while a write expects data",
         {Command(Vuzuzod::kCmdSetPage, 128), Transfer(Vuzuzod::kCmdWrite, 2, 0x4000, 100), partial[0],
          Command(Vuzuzod::kCmdSetPage, 5)},
         "expects 37 more bytes",
         [](const Vuzuzod& d) {
             EXPECT_EQ(d.peek(0x4000, 63), std::vector<std::uint8_t>(63, 0x5A)) << "what came before stays";
             EXPECT_EQ(d.page(), 5) << "the new command is carried out";
         }},
        {"data report with a stray command byte",
         {Command(Vuzuzod::kCmdSetPage, 128), Transfer(Vuzuzod::kCmdWrite, 2, 0x4000, 1), Command(0x55, 0x77),
          DataReports({0x66})[0]},
         "command byte 85",
         [](const Vuzuzod& d) { EXPECT_EQ(d.peek(0x4000, 1)[0], 0x66) << "the write still takes its data"; }},
    };
    // SCOPED_TRACE puts the case name on any failure inside the loop body.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp again gives each case a new device and handle, and TearDown closes that handle and
        // checks misuses, so the cases do not share violations or memory.
        SetUp();
        SendAll(c.reports);
        std::vector<std::string> violations = device->violations();
        ASSERT_EQ(violations.size(), 1u);
        // The violation text is streamed on failure so a mismatch shows what the device actually
        // said.
        EXPECT_NE(violations[0].find(c.expected), std::string::npos) << violations[0];
        if (c.check) c.check(*device);
        TearDown();
    }
}

// Another program that asks the status while a write takes its data: the
// device abandons the write there (as the device did through the real
// kernel), answers that status, and ignores the rest of the data. The
// writer's readback sum covers only what was stored: it tells the loss
// unless the lost bytes sum to 0 mod 256 (all zeros, say: the padding at a
// sector's end), which no sum can tell.
TEST_F(SimulatorTest, AStatusCommandInTheMiddleOfAWriteAbandonsIt) {
    struct Case {
        const char* name;
        std::uint8_t tail;  // the bytes after the first chunk
        // Whether the readback sum differs from the sum of all the data, that is, whether the
        // checksum can reveal the loss.
        bool sumTells;
    };
    // With tail 0x3C the lost 126 bytes sum to 126 × 60 = 7560, which is 136 modulo 256, so the
    // sums differ. With tail 0 they sum to 0 and the sums match.
    for (const Case c : {Case{"lost bytes that are not zero", 0x3C, true}, Case{"lost bytes all zero", 0x00, false}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        // 189 bytes are 63 distinct bytes followed by 126 bytes of tail, exactly three full data
        // reports.
        std::vector<std::uint8_t> data(189, c.tail);
        for (std::size_t i = 0; i < 63; ++i) data[i] = static_cast<std::uint8_t>(0x11 + i);
        ASSERT_TRUE(Send(Command(Vuzuzod::kCmdSetPage, 128)));
        ASSERT_TRUE(Send(Transfer(Vuzuzod::kCmdWrite, 2, 0x4000, 189)));
        std::vector<Report> chunks = DataReports(data);
        ASSERT_EQ(chunks.size(), 3u);
        ASSERT_TRUE(Send(chunks[0]));

        // The status query comes between the first and the second data report, while the write
        // still expects 126 bytes. It is answered normally in user data mode.
        Report other = Status();  // the other program's
        EXPECT_EQ(other[4], Vuzuzod::kModeUserData);
        // No write expects data any longer, so each of the two remaining reports is refused and
        // recorded. That makes three violations in all.
        SendAll({chunks[1], chunks[2]});
        Report status = Status();  // the writer's own

        std::vector<std::uint8_t> first(data.begin(), data.begin() + 63);
        // Only the first chunk was stored, so the readback sum is the sum of those 63 bytes.
        EXPECT_EQ(status[6], Sum(first)) << "the sum of what was stored";
        EXPECT_EQ(status[6] != Sum(data), c.sumTells);
        std::vector<std::uint8_t> area = device->userArea();
        EXPECT_TRUE(std::equal(first.begin(), first.end(), area.begin()));
        EXPECT_EQ(area[63], 0) << "nothing after the status command was stored";
        std::vector<std::string> violations = device->violations();
        ASSERT_EQ(violations.size(), 3u);
        EXPECT_EQ(violations[0], "command 5 while CMD_WRITE expects 126 more bytes");
        EXPECT_NE(violations[1].find("no CMD_WRITE expects data"), std::string::npos);
        // The expected violations of this case are cleared before the next case starts.
        device->clearViolations();
        TearDown();
    }
}

TEST_F(SimulatorTest, StatusShowsTheModeCodeAndInjectedChecksum) {
    EXPECT_EQ(Status()[4], Vuzuzod::kModeUserData);
    // SetMode takes effect at once. The next status already shows upgrade mode, with no reply step
    // needed.
    ASSERT_TRUE(Send(Command(Vuzuzod::kCmdSetMode)));
    EXPECT_EQ(Status()[4], Vuzuzod::kModeUpgrade) << "CMD_SETMODE switches at once";
    // The injected mode code and checksum replace bytes 4 and 6 of the following status replies,
    // whatever was written.
    device->setModeCode(0x33);
    device->forceChecksum(0xAB);
    Report status = Status();
    EXPECT_EQ(status[4], 0x33);
    EXPECT_EQ(status[6], 0xAB);
}

TEST_F(SimulatorTest, ChosenFeatureReadsFailWithoutUsingUpTheReply) {
    // Feature reads are counted from 0. Read 0 belongs to the first Status and read 1 is made to
    // fail. Read 2 then gets the status reply that read 1 left pending, giving a count of 3.
    device->failFeatureReads([](int index) { return index == 1; });
    EXPECT_EQ(Status()[4], Vuzuzod::kModeUserData);
    ASSERT_TRUE(Send(Command(Vuzuzod::kCmdGetStatus)));
    Report reply{};
    // A failed feature read returns 0 and does not use up the pending reply.
    EXPECT_EQ(getFeature(handle, reply.data(), 65), 0);
    EXPECT_EQ(Feature()[4], Vuzuzod::kModeUserData) << "the device still holds the status reply";
    EXPECT_EQ(device->featureReadCount(), 3);
}

// --- writes and their fault injection ------------------------------------------------

TEST_F(SimulatorTest, AfterPollsFinishesOnTheNthQueryAndOnlyThenIsReceived) {
    std::vector<int> attempts;
    std::vector<std::uint8_t> commands;
    // The policy is asked once per write, with a running attempt number from 0 and the report
    // bytes. AfterPolls with 3 makes each write finish on its third nonblocking query.
    device->setWritePolicy([&](int attempt, const std::uint8_t* report) {
        attempts.push_back(attempt);
        commands.push_back(report[1]);
        return Behaviour(WriteBehaviour::AfterPolls, 3);
    });
    Report report = Command(Vuzuzod::kCmdSetPage, 5);
    plat::IoRecord io{};
    std::uint32_t written = 0;
    // StartWrite reports the write as under way. The device does not have it yet.
    ASSERT_FALSE(plat::StartWrite(handle, report.data(), 65, &written, &io));
    EXPECT_EQ(plat::LastError(), plat::kErrorIoPending);
    // Queries 1 and 2 still see it pending, and the device holds no report until the third.
    for (int query = 1; query <= 2; ++query) {
        EXPECT_FALSE(plat::GetIoResult(handle, &io, &written, false)) << query;
        EXPECT_EQ(plat::LastError(), plat::kErrorIoPending);
        EXPECT_TRUE(device->reports().empty());
    }
    EXPECT_TRUE(plat::GetIoResult(handle, &io, &written, false));
    EXPECT_EQ(written, 65u);
    EXPECT_EQ(device->reports().size(), 1u);
    EXPECT_EQ(device->page(), 5);
    EXPECT_TRUE(plat::GetIoResult(handle, &io, &written, false)) << "a collected outcome stays";

    // Send collects with a blocking GetIoResult, so the three-poll policy delays this second write
    // without failing it.
    EXPECT_TRUE(Send(Command(Vuzuzod::kCmdGetStatus)));
    // Attempts count writes, not queries. The first write took three queries and still the
    // attempts are 0 and 1.
    EXPECT_EQ(attempts, (std::vector<int>{0, 1}));
    EXPECT_EQ(commands, (std::vector<std::uint8_t>{Vuzuzod::kCmdSetPage, Vuzuzod::kCmdGetStatus}));
}

TEST_F(SimulatorTest, NeverFinishingWriteIsNotReceivedOnceCancelledAndItsRecordCanBeReused) {
    device->setWritePolicy([](int attempt, const std::uint8_t*) {
        // Only the first write hangs. A default WriteBehaviour lets the retry finish inside
        // StartWrite.
        return attempt == 0 ? Behaviour(WriteBehaviour::Never) : WriteBehaviour{};
    });
    Report report = Command(Vuzuzod::kCmdSetPage, 6);
    plat::IoRecord io{};
    std::uint32_t written = 0;
    ASSERT_FALSE(plat::StartWrite(handle, report.data(), 65, &written, &io));
    // However many nonblocking queries come, a Never write stays pending.
    for (int query = 0; query < 50; ++query) ASSERT_FALSE(plat::GetIoResult(handle, &io, &written, false));
    // CancelIo from the thread that started the write aborts it. The blocking query then returns
    // at once with OperationAborted instead of waiting forever.
    EXPECT_TRUE(plat::CancelIo(handle));
    EXPECT_FALSE(plat::GetIoResult(handle, &io, &written, true));
    EXPECT_EQ(plat::LastError(), plat::kErrorOperationAborted);
    EXPECT_TRUE(device->reports().empty());
    // The aborted report never reached the device, so the page is still 0.
    EXPECT_EQ(device->page(), 0);

    // The retry reuses the record as the cancelled write left it.
    EXPECT_TRUE(plat::StartWrite(handle, report.data(), 65, &written, &io));
    EXPECT_EQ(device->reports().size(), 1u);
    EXPECT_EQ(device->page(), 6);
}

// The write was stuck, but by the time the program cancels it the device
// has it: the cancel does not undo it, and collecting it says so.
TEST_F(SimulatorTest, WriteThatCompletesDuringCancelIsReceivedWhenItsThreadCancels) {
    device->setWritePolicy(
        [](int, const std::uint8_t*) { return Behaviour(WriteBehaviour::CompletesDuringCancel, 0, 64); });
    Report report = Command(Vuzuzod::kCmdSetPage, 4);
    plat::IoRecord io{};
    std::uint32_t written = 0;
    ASSERT_FALSE(plat::StartWrite(handle, report.data(), 65, &written, &io));
    for (int query = 0; query < 20; ++query) ASSERT_FALSE(plat::GetIoResult(handle, &io, &written, false));
    EXPECT_EQ(plat::LastError(), plat::kErrorIoPending);
    // The other thread's CancelIo returns true but reaches none of its own operations, so this
    // write stays pending and undelivered.
    std::thread([&] { EXPECT_TRUE(plat::CancelIo(handle)); }).join();
    EXPECT_FALSE(plat::GetIoResult(handle, &io, &written, false)) << "another thread's cancel finds nothing";
    EXPECT_TRUE(device->reports().empty());

    // The starting thread's cancel is when the device takes the report. The page changes at this
    // moment, and collecting then succeeds with 64 bytes.
    EXPECT_TRUE(plat::CancelIo(handle));
    EXPECT_EQ(device->reports(), std::vector<Report>{report});
    EXPECT_EQ(device->page(), 4);
    EXPECT_TRUE(plat::GetIoResult(handle, &io, &written, true));
    EXPECT_EQ(written, 64u);

    // Closed instead of cancelled, it never reaches the device.
    device->clearReports();
    // The same record is reused for a new write after the previous one was collected.
    ASSERT_FALSE(plat::StartWrite(handle, report.data(), 65, &written, &io));
    plat::CloseDevice(handle);
    // Set to kInvalidFile so TearDown does not close the handle a second time.
    handle = plat::kInvalidFile;
    EXPECT_TRUE(device->reports().empty());
}

// A write the kernel has under way, as a hidraw write to a device that
// takes no reports: no cancel ends it, nor does a short wait; it fails
// when its time is up, and the device never has it.
TEST_F(SimulatorTest, WriteTheKernelHoldsEndsOnlyWhenItsTimeIsUp) {
    device->setWritePolicy([](int, const std::uint8_t*) {
        WriteBehaviour held = Behaviour(WriteBehaviour::HeldByKernel, 0, 65);
        // heldFor is how long the kernel keeps the write before failing it. Neither cancel nor
        // query ends it sooner.
        held.heldFor = std::chrono::milliseconds(300);
        return held;
    });
    Report report = Command(Vuzuzod::kCmdSetPage, 4);
    plat::IoRecord io{};
    std::uint32_t written = 0;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_FALSE(plat::StartWrite(handle, report.data(), 65, &written, &io));
    // The cancel returns true, yet the held write remains pending.
    EXPECT_TRUE(plat::CancelIo(handle));
    EXPECT_FALSE(plat::GetIoResult(handle, &io, &written, false));
    EXPECT_EQ(plat::LastError(), plat::kErrorIoPending);
    // A 50 ms wait times out. The 2000 ms wait returns as soon as the 300 ms hold ends, well
    // before its own limit.
    EXPECT_FALSE(plat::WaitForIo(handle, &io, 50));
    EXPECT_TRUE(plat::WaitForIo(handle, &io, 2000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_FALSE(plat::GetIoResult(handle, &io, &written, false));
    // 31 is the same number as kErrorGeneralFailure: the held write fails rather than being
    // aborted.
    EXPECT_EQ(plat::LastError(), 31u);
    EXPECT_TRUE(device->reports().empty());
    EXPECT_EQ(device->page(), 0);
}

TEST_F(SimulatorTest, WriteOutcomesThatNeedNoWaiting) {
    struct Case {
        const char* name;
        WriteBehaviour behaviour;
        bool startsOk;
        // IoPending here marks the one case that starts as pending. For it every query,
        // nonblocking or blocking, must fail with queryError.
        std::uint32_t startError;  // when not ok
        std::uint32_t queryError;  // when pending: what every query says
        std::uint32_t transferred;
        bool received;
    };
    const std::vector<Case> cases = {
        {"short write", Behaviour(WriteBehaviour::AtOnce, 0, 10), true, 0, 0, 10, true},
        {"fails at once", Behaviour(WriteBehaviour::FailAtOnce), false, kErrorGeneralFailure, 0, 0, false},
        {"fails at once with a chosen error", Behaviour(WriteBehaviour::FailAtOnce, 0, 65, 1117), false, 1117, 0, 0,
         false},
        {"completes with an error", Behaviour(WriteBehaviour::CompleteWithError), false, plat::kErrorIoPending,
         plat::kErrorDeviceNotConnected, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The policy captures c by reference. c lives in cases throughout the iteration, so the
        // reference stays valid.
        device->setWritePolicy([&](int, const std::uint8_t*) { return c.behaviour; });
        Report report = Command(Vuzuzod::kCmdSetPage, 2);
        plat::IoRecord io{};
        // 99 is not a value any case expects, so each case shows that the call set the transferred
        // count, including to 0.
        std::uint32_t written = 99;
        EXPECT_EQ(plat::StartWrite(handle, report.data(), 65, &written, &io), c.startsOk);
        if (!c.startsOk) {
            EXPECT_EQ(plat::LastError(), c.startError);
        }
        if (c.startError == plat::kErrorIoPending) {
            // Two nonblocking queries and one blocking one. A write that completed with an error
            // must report that error every time, including in the blocking query, which must not
            // hang.
            for (bool wait : {false, false, true}) {
                EXPECT_FALSE(plat::GetIoResult(handle, &io, &written, wait));
                EXPECT_EQ(plat::LastError(), c.queryError);
            }
            // The completed-with-error record is cancelled before TearDown closes the handle.
            plat::CancelIo(handle);
        }
        EXPECT_EQ(written, c.transferred);
        EXPECT_EQ(device->reports().size(), c.received ? 1u : 0u);
        TearDown();
    }
}

TEST_F(SimulatorTest, ReportLatencyHoldsEachWriteUntilItsTimeHasPassed) {
    using namespace std::chrono;
    // Each write is held until 100 ms after it started. Until then a nonblocking query reports
    // pending and the device has nothing.
    device->setReportLatency(milliseconds(100));
    Report report = Command(Vuzuzod::kCmdSetPage, 1);
    plat::IoRecord io{};
    std::uint32_t written = 0;
    auto start = steady_clock::now();
    ASSERT_FALSE(plat::StartWrite(handle, report.data(), 65, &written, &io));
    EXPECT_FALSE(plat::GetIoResult(handle, &io, &written, false));
    EXPECT_EQ(plat::LastError(), plat::kErrorIoPending);
    EXPECT_TRUE(device->reports().empty());
    // The blocking query waits out the latency, and the elapsed time is at least 100 ms.
    EXPECT_TRUE(plat::GetIoResult(handle, &io, &written, true));
    EXPECT_GE(steady_clock::now() - start, milliseconds(100));
    EXPECT_EQ(device->reports().size(), 1u);
}

// Waits, up to a generous limit, for something the bus's frame clock does on
// its own; false when it never happens.
bool Eventually(const std::function<bool()>& happened) {
    // Checks every 1 ms for up to 10 s. The limit only guards against a hang and measures nothing.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!happened()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// On a bus with frame timing the device takes each report when its frame
// ends, as a host controller would, whether or not anyone asks after it:
// a waiter is woken by the completion, not by a timer of its own.
TEST_F(SimulatorTest, FrameTimingCompletesWritesAtTheirFramesEndsInOrderWithoutBeingAsked) {
    // With frame timing, the bus clock completes writes on its own. Three writes started back to
    // back reach the device in the order they were started.
    device->setFrameTiming(true);
    std::array<Report, 3> reports{Command(Vuzuzod::kCmdSetPage, 1), Command(Vuzuzod::kCmdSetPage, 2),
                                  Command(Vuzuzod::kCmdSetPage, 3)};
    std::array<plat::IoRecord, 3> records{};
    std::uint32_t written = 0;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        ASSERT_FALSE(plat::StartWrite(handle, reports[i].data(), 65, &written, &records[i]));
        ASSERT_EQ(plat::LastError(), plat::kErrorIoPending);
    }
    // Nothing queries the records while waiting, so the device must take the reports unasked.
    ASSERT_TRUE(Eventually([&] { return device->reports().size() == reports.size(); }));
    EXPECT_EQ(device->reports(), std::vector<Report>(reports.begin(), reports.end()));
    for (plat::IoRecord& io : records) {
        // A zero-timeout wait succeeds because each record is already complete. Collecting gives
        // the full 65 bytes.
        EXPECT_TRUE(plat::WaitForIo(handle, &io, 0));
        written = 0;
        EXPECT_TRUE(plat::GetIoResult(handle, &io, &written, false));
        EXPECT_EQ(written, 65u);
    }

    // A long wait ends with the completion.
    Report last = Command(Vuzuzod::kCmdSetPage, 4);
    plat::IoRecord io{};
    ASSERT_FALSE(plat::StartWrite(handle, last.data(), 65, &written, &io));
    // The 10000 ms limit is not reached in a passing run. The wait returns when the report's frame
    // ends.
    EXPECT_TRUE(plat::WaitForIo(handle, &io, 10000));
    EXPECT_TRUE(plat::GetIoResult(handle, &io, &written, false));
    EXPECT_EQ(device->reports().size(), 4u);
}

TEST_F(SimulatorTest, FrameClockUnplugsAtTheChosenReportAndSparesWritesOfAClosedHandle) {
    device->setFrameTiming(true);
    Report report = Command(Vuzuzod::kCmdSetPage, 1);
    plat::IoRecord io{};
    std::uint32_t written = 0;

    // Closed before its frame ends: the device never takes it. Reports of
    // another handle hold the bus first, so that the close comes before that
    // frame however slowly this thread runs.
    plat::FileHandle other = plat::OpenDevicePath(Bus::kDefaultPath);
    ASSERT_NE(other, plat::kInvalidFile);
    // 300 reports from the other handle queue ahead of this one, one per frame. This keeps this
    // report's frame far enough away for the close to come first.
    constexpr std::size_t kAhead = 300;
    Report ahead = Command(Vuzuzod::kCmdSetPage, 2);
    std::vector<plat::IoRecord> aheadIo(kAhead);
    for (plat::IoRecord& each : aheadIo) ASSERT_FALSE(plat::StartWrite(other, ahead.data(), 65, &written, &each));
    ASSERT_FALSE(plat::StartWrite(handle, report.data(), 65, &written, &io));
    // Closed while still queued behind the 300, so the report is dropped before its frame.
    plat::CloseDevice(handle);
    // Reopened so the second half and TearDown have a live handle.
    handle = plat::OpenDevicePath(Bus::kDefaultPath);
    ASSERT_NE(handle, plat::kInvalidFile);
    ASSERT_TRUE(Eventually([&] { return device->reports().size() == kAhead; }));
    // A further 20 ms lets the dropped report's frame pass. Had it been delivered, it would show
    // up in the comparison.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(device->reports(), std::vector<Report>(kAhead, ahead));
    plat::CloseDevice(other);

    // The device has taken 300 reports, numbered 0 to 299, so the next one, number 300, unplugs
    // it.
    device->unplugAtReport(static_cast<int>(kAhead));
    // The counter kept by the UI stub must rise by exactly one for the unplug.
    int announced = g_deviceChangeCount;
    io = plat::IoRecord{};
    ASSERT_FALSE(plat::StartWrite(handle, report.data(), 65, &written, &io));
    ASSERT_TRUE(Eventually([&] { return g_deviceChangeCount == announced + 1; }));
    // Once the unplug is announced, the failed write is already complete, so a zero wait succeeds
    // and collecting reports DeviceNotConnected.
    EXPECT_TRUE(plat::WaitForIo(handle, &io, 0));
    EXPECT_FALSE(plat::GetIoResult(handle, &io, &written, false));
    EXPECT_EQ(plat::LastError(), plat::kErrorDeviceNotConnected);
    EXPECT_EQ(device->reports().size(), kAhead);
    // The unplugged path can no longer be opened.
    EXPECT_EQ(plat::OpenDevicePath(Bus::kDefaultPath), plat::kInvalidFile);
}

TEST_F(SimulatorTest, UnplugAtReportFailsThatWriteAndRemovesTheDevice) {
    // Report 0 is the SetPage 1 sent next, which goes through. Report 1, the SetPage 2, triggers
    // the unplug.
    device->unplugAtReport(1);
    int announced = g_deviceChangeCount;
    EXPECT_TRUE(Send(Command(Vuzuzod::kCmdSetPage, 1)));
    Report report = Command(Vuzuzod::kCmdSetPage, 2);
    plat::IoRecord io{};
    std::uint32_t written = 0;
    // Without frame timing the unplug still shows as pending at start. The failure appears at the
    // first query.
    EXPECT_FALSE(plat::StartWrite(handle, report.data(), 65, &written, &io));
    EXPECT_EQ(plat::LastError(), plat::kErrorIoPending);
    EXPECT_FALSE(plat::GetIoResult(handle, &io, &written, false));
    EXPECT_EQ(plat::LastError(), plat::kErrorDeviceNotConnected);
    EXPECT_EQ(device->reports().size(), 1u);
    EXPECT_EQ(g_deviceChangeCount, announced + 1);
    EXPECT_EQ(plat::OpenDevicePath(Bus::kDefaultPath), plat::kInvalidFile);
    EXPECT_EQ(plat::LastError(), plat::kErrorFileNotFound);
}

TEST_F(SimulatorTest, CancelIoCancelsOnlyTheCallingThreadsOperations) {
    // Every write hangs, so only a cancel can end this one.
    device->setWritePolicy([](int, const std::uint8_t*) { return Behaviour(WriteBehaviour::Never); });
    Report report = Command(Vuzuzod::kCmdSetPage, 3);
    plat::IoRecord io{};
    std::uint32_t written = 0;
    ASSERT_FALSE(plat::StartWrite(handle, report.data(), 65, &written, &io));
    // As in the cancel tests above, another thread's CancelIo leaves the write untouched. Only the
    // starting thread's CancelIo aborts it.
    std::thread([&] { EXPECT_TRUE(plat::CancelIo(handle)); }).join();
    EXPECT_FALSE(plat::GetIoResult(handle, &io, &written, false));
    EXPECT_EQ(plat::LastError(), plat::kErrorIoPending) << "another thread's cancel must not touch this write";
    EXPECT_TRUE(plat::CancelIo(handle));
    EXPECT_FALSE(plat::GetIoResult(handle, &io, &written, true));
    EXPECT_EQ(plat::LastError(), plat::kErrorOperationAborted);
}

// --- input reports ----------------------------------------------------------------------

TEST_F(SimulatorTest, PendingReadIsCompletedBySendInputReportAndSetsItsEvent) {
    plat::IoRecord io{};
    // The event is created unsignalled, as the next IsSignalled check confirms.
    io.event = plat::CreateEvent(true, false);
    std::array<std::uint8_t, 9> buffer;
    buffer.fill(0xEE);
    std::uint32_t count = 0;
    ASSERT_FALSE(plat::StartRead(handle, buffer.data(), 9, &count, &io));
    EXPECT_EQ(plat::LastError(), plat::kErrorIoPending);
    EXPECT_FALSE(IsSignalled(io.event));
    // The read waits on the bus until the device sends an input report.
    EXPECT_EQ(Bus::instance().pendingReadCount(), 1);

    // The 9-byte buffer takes report ID 0, the position byte 249 and the first seven characters.
    // The rest of the text is cut off, and count is 9.
    device->sendInputReport(249, "ABCDEFGHIJ");
    EXPECT_TRUE(IsSignalled(io.event));
    EXPECT_TRUE(plat::GetIoResult(handle, &io, &count, false));
    EXPECT_EQ(count, 9u);
    EXPECT_EQ(Bus::instance().pendingReadCount(), 0);
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 9>{0, 249, 'A', 'B', 'C', 'D', 'E', 'F', 'G'}));

    // A report that waits in the queue finishes the next read at once.
    device->sendInputReport(0, "xy");
    // The event stays signalled after the first read, so it is reset before the record is reused.
    plat::ResetEvent(io.event);
    buffer.fill(0xEE);
    // A queued report completes StartRead at once. A short report is zero-padded up to the buffer
    // length.
    EXPECT_TRUE(plat::StartRead(handle, buffer.data(), 9, &count, &io));
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 9>{0, 0, 'x', 'y', 0, 0, 0, 0, 0}));
    EXPECT_EQ(device->queuedInputReports(), 0u);
    plat::CloseEvent(io.event);
}

TEST_F(SimulatorTest, CancelledOrClosedReadFailsAndNeverTouchesItsBuffer) {
    // The same checks run for a read ended by closing the handle and for one ended by CancelIo.
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed" : "cancelled");
        SetUp();
        plat::IoRecord io{};
        io.event = plat::CreateEvent(true, false);
        std::array<std::uint8_t, 9> buffer;
        buffer.fill(0xEE);
        std::uint32_t count = 0;
        ASSERT_FALSE(plat::StartRead(handle, buffer.data(), 9, &count, &io));
        if (close) {
            plat::CloseDevice(handle);
            handle = plat::kInvalidFile;
            // Closing releases the handle at once, even though a read was pending on it.
            EXPECT_EQ(Bus::instance().openHandleCount(), 0);
        } else {
            EXPECT_TRUE(plat::CancelIo(handle));
            EXPECT_FALSE(plat::GetIoResult(handle, &io, &count, true));
            EXPECT_EQ(plat::LastError(), plat::kErrorOperationAborted);
        }
        // Either way the read's event is set, so a thread waiting on it wakes.
        EXPECT_TRUE(IsSignalled(io.event));
        // A report sent afterwards is queued for the device rather than written into the abandoned
        // buffer.
        device->sendInputReport(1, "zzzzzzz");
        EXPECT_TRUE(std::ranges::all_of(buffer, [](std::uint8_t b) { return b == 0xEE; }));
        EXPECT_EQ(device->queuedInputReports(), 1u) << "nobody took the report";
        plat::CloseEvent(io.event);
        TearDown();
    }
}

// --- plugging -------------------------------------------------------------------------------

TEST_F(SimulatorTest, UnplugFailsThePendingReadAndEveryLaterCallUntilReplugged) {
    // Upgrade mode is set first, so the check after replugging can show the mode returning to user
    // data.
    ASSERT_TRUE(Send(Command(Vuzuzod::kCmdSetMode)));
    plat::IoRecord io{};
    io.event = plat::CreateEvent(true, false);
    std::array<std::uint8_t, 9> buffer;
    buffer.fill(0xEE);
    std::uint32_t count = 0;
    ASSERT_FALSE(plat::StartRead(handle, buffer.data(), 9, &count, &io));
    bool waited = true;
    std::uint32_t waitError = 0;
    // A thread blocks on the pending read, so the unplug itself must wake it with
    // DeviceNotConnected.
    std::thread waiter([&] {
        waited = plat::GetIoResult(handle, &io, &count, true);
        waitError = plat::LastError();
    });
    int announced = g_deviceChangeCount;
    // unplug returns true because the path was plugged, and it announces one device change.
    EXPECT_TRUE(Bus::instance().unplug(Bus::kDefaultPath));
    waiter.join();
    EXPECT_FALSE(waited);
    EXPECT_EQ(waitError, plat::kErrorDeviceNotConnected);
    EXPECT_TRUE(IsSignalled(io.event));
    EXPECT_TRUE(std::ranges::all_of(buffer, [](std::uint8_t b) { return b == 0xEE; }));
    EXPECT_EQ(g_deviceChangeCount, announced + 1);

    EXPECT_EQ(plat::OpenDevicePath(Bus::kDefaultPath), plat::kInvalidFile);
    EXPECT_EQ(plat::LastError(), plat::kErrorFileNotFound);
    Report report = Command(Vuzuzod::kCmdGetStatus);
    plat::IoRecord writeIo{};
    // On the dead handle a write fails inside StartWrite, and the feature and attributes calls
    // return 0.
    EXPECT_FALSE(plat::StartWrite(handle, report.data(), 65, &count, &writeIo));
    EXPECT_EQ(plat::LastError(), plat::kErrorDeviceNotConnected) << "fails at once, not pending";
    EXPECT_EQ(getFeature(handle, report.data(), 65), 0);
    plat::HidAttributes attributes{sizeof attributes, 0, 0, 0};
    EXPECT_EQ(getAttributes(handle, &attributes), 0);
    EXPECT_EQ(Bus::instance().openHandleCount(), 1) << "the dead handle still needs closing";
    plat::CloseDevice(handle);
    EXPECT_EQ(Bus::instance().openHandleCount(), 0);
    plat::CloseEvent(io.event);

    // The same device object is plugged again. This counts as a second announcement, and a fresh
    // handle works.
    Bus::instance().plug(device);
    EXPECT_EQ(g_deviceChangeCount, announced + 2);
    handle = plat::OpenDevicePath(Bus::kDefaultPath);
    ASSERT_NE(handle, plat::kInvalidFile);
    EXPECT_EQ(Status()[4], Vuzuzod::kModeUserData) << "re-plugging brings the device back in user data mode";
}

TEST_F(SimulatorTest, HandleCallsOnAnInvalidOrClosedHandleFailAtOnce) {
    // A handle that was opened and then closed is tried alongside kInvalidFile. Both must fail at
    // once with InvalidHandle.
    plat::FileHandle closed = plat::OpenDevicePath(Bus::kDefaultPath);
    plat::CloseDevice(closed);
    for (plat::FileHandle bad : {plat::kInvalidFile, closed}) {
        Report report = Command(Vuzuzod::kCmdGetStatus);
        plat::IoRecord io{};
        std::uint32_t count = 0;
        EXPECT_FALSE(plat::StartWrite(bad, report.data(), 65, &count, &io));
        EXPECT_EQ(plat::LastError(), kErrorInvalidHandle);
        EXPECT_FALSE(plat::StartRead(bad, report.data(), 9, &count, &io));
        EXPECT_EQ(plat::LastError(), kErrorInvalidHandle);
        EXPECT_FALSE(plat::CancelIo(bad));
        EXPECT_EQ(plat::LastError(), kErrorInvalidHandle);
        EXPECT_EQ(getFeature(bad, report.data(), 65), 0);
        plat::HidAttributes attributes{sizeof attributes, 0, 0, 0};
        EXPECT_EQ(getAttributes(bad, &attributes), 0);
    }
    // Nothing reached the device, and only the fixture's own handle remains open.
    EXPECT_TRUE(device->reports().empty());
    EXPECT_EQ(Bus::instance().openHandleCount(), 1);
}

TEST_F(SimulatorTest, BreakingTheIoRecordRulesIsRecorded) {
    device->setWritePolicy([](int, const std::uint8_t*) { return Behaviour(WriteBehaviour::Never); });
    Report report = Command(Vuzuzod::kCmdSetPage, 3);
    plat::IoRecord io{};
    std::uint32_t count = 0;
    ASSERT_FALSE(plat::StartWrite(handle, report.data(), 65, &count, &io));
    // Starting a second write on a record still in use is one misuse. Querying a record that never
    // started an operation is the other.
    ASSERT_FALSE(plat::StartWrite(handle, report.data(), 65, &count, &io));
    plat::IoRecord fresh{};
    EXPECT_FALSE(plat::GetIoResult(handle, &fresh, &count, false));
    EXPECT_EQ(Bus::instance().misuses().size(), 2u);
    plat::CancelIo(handle);
    // The reset clears the two deliberate misuses that TearDown would otherwise fail on. It also
    // drops the hanging write.
    Bus::instance().reset();
}

// Three threads at once, as in the program: a listener reading input
// reports over its own handle, a block write, and the device talking.
TEST_F(SimulatorTest, ConcurrentReadsWritesAndInputReportsLoseNothing) {
    constexpr int kInputs = 40;
    // The listener reads over its own handle, so its reads never share a handle with the writes.
    plat::FileHandle listenerHandle = plat::OpenDevicePath(Bus::kDefaultPath);
    ASSERT_NE(listenerHandle, plat::kInvalidFile);
    std::vector<int> positions;
    std::thread listener([&] {
        plat::IoRecord io{};
        io.event = plat::CreateEvent(true, false);
        std::array<std::uint8_t, 9> buffer{};
        std::uint32_t count = 0;
        // positions is touched only by the listener thread until it is joined. The main thread
        // reads it only after the join.
        while (positions.size() < kInputs) {
            plat::ResetEvent(io.event);
            // A queued report completes StartRead at once. Otherwise the thread waits up to 5 s on
            // the event and then collects. A timeout or failure ends the loop, leaving fewer
            // positions than expected.
            bool read = plat::StartRead(listenerHandle, buffer.data(), 9, &count, &io);
            if (!read && plat::LastError() == plat::kErrorIoPending) {
                if (plat::WaitForEvents(1, &io.event, 5000) != 0) break;
                read = plat::GetIoResult(listenerHandle, &io, &count, true);
            }
            if (!read) break;
            // Byte 1 of each input report is its position, 0 to 39. They must arrive in the order
            // sent.
            positions.push_back(buffer[1]);
        }
        plat::CloseEvent(io.event);
    });
    std::thread talker([&] {
        for (int i = 0; i < kInputs; ++i) device->sendInputReport(static_cast<std::uint8_t>(i), "text");
    });
    // 2000 bytes need 32 data reports: 31 full ones of 63 and one of 47.
    std::vector<std::uint8_t> data(2000);
    // i × 13 is truncated to a byte, so the pattern repeats every 256 bytes.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 13);
    ASSERT_TRUE(Send(Command(Vuzuzod::kCmdSetPage, 128)));
    ASSERT_TRUE(Send(Transfer(Vuzuzod::kCmdWrite, 2, 0x4000, 2000)));
    SendAll(DataReports(data));
    talker.join();
    listener.join();
    plat::CloseDevice(listenerHandle);

    std::vector<int> expected(kInputs);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(positions, expected);
    EXPECT_EQ(device->peek(0x4000, 2000), data);
    EXPECT_EQ(Status()[6], Sum(data));
    EXPECT_TRUE(device->violations().empty());
}

// --- enumeration and the library ------------------------------------------------------------

class BusTest : public ::testing::Test {
protected:
    // Each test starts from an empty bus. Reset also clears the library and device-set fault
    // settings, as the library test relies on.
    void SetUp() override { Bus::instance().reset(); }

    static std::vector<std::string> Paths(plat::DeviceSetHandle set, const plat::InterfaceClass& hidClass) {
        std::vector<std::string> paths;
        // Interfaces are walked by index until EnumDeviceInterface returns false. The walk must
        // end with NoMoreItems rather than another error. Each path gets a 260-character buffer.
        for (std::uint32_t index = 0; plat::EnumDeviceInterface(set, &hidClass, index); ++index) {
            char path[260];
            std::uint32_t required = 0;
            EXPECT_TRUE(plat::GetDeviceInterfacePath(set, index, path, sizeof path, &required));
            paths.emplace_back(path);
        }
        EXPECT_EQ(plat::LastError(), kErrorNoMoreItems);
        return paths;
    }
};

TEST_F(BusTest, EnumerationListsASnapshotOfTheInterfacesInPlugOrder) {
    Bus& bus = Bus::instance();
    // The fourth argument decides whether the interface opens. The keyboard carries the bus's own
    // IDs but refuses to open.
    bus.addInterface("mouse", 0x1234, 0x5678, true, nullptr);
    bus.addInterface("keyboard", Bus::kVendorId, Bus::kProductId, false, nullptr);
    bus.plug(std::make_shared<Vuzuzod>());
    bus.plug(std::make_shared<Vuzuzod>(), "second");

    plat::LibraryHandle library = plat::LoadHidLibrary("HID.DLL");
    auto getGuid = reinterpret_cast<plat::HidGetHidGuidFn>(plat::FindLibraryEntry(library, "HidD_GetHidGuid"));
    auto getAttributes =
        reinterpret_cast<plat::HidGetAttributesFn>(plat::FindLibraryEntry(library, "HidD_GetAttributes"));
    ASSERT_TRUE(getGuid && getAttributes);
    plat::InterfaceClass hidClass{};
    getGuid(&hidClass);
    plat::DeviceSetHandle set = plat::OpenDeviceSet(&hidClass);
    ASSERT_NE(set, plat::kInvalidDeviceSet);
    // Plugged after the set was opened, "late" is missing from the list: the set is a snapshot
    // taken when it opened.
    bus.plug(std::make_shared<Vuzuzod>(), "late");
    EXPECT_EQ(Paths(set, hidClass), (std::vector<std::string>{"mouse", "keyboard", Bus::kDefaultPath, "second"}));

    char small[8];
    std::memset(small, 'x', sizeof small);
    std::uint32_t required = 0;
    // Index 2 is the default path. The 8-byte buffer is too small, so the call fails, sets
    // required to the length plus its terminator, and copies nothing.
    EXPECT_FALSE(plat::GetDeviceInterfacePath(set, 2, small, sizeof small, &required));
    EXPECT_EQ(plat::LastError(), plat::kErrorInsufficientBuffer);
    EXPECT_EQ(required, std::strlen(Bus::kDefaultPath) + 1);
    EXPECT_EQ(small[0], 'x') << "nothing copied";
    plat::CloseDeviceSet(set);
    EXPECT_EQ(bus.openDeviceSetCount(), 0);

    EXPECT_EQ(plat::OpenDevicePath("keyboard"), plat::kInvalidFile);
    EXPECT_EQ(plat::LastError(), kErrorAccessDenied);
    EXPECT_EQ(plat::OpenDevicePath("printer"), plat::kInvalidFile);
    EXPECT_EQ(plat::LastError(), plat::kErrorFileNotFound);
    plat::FileHandle mouse = plat::OpenDevicePath("mouse");
    plat::FileHandle first = plat::OpenDevicePath(Bus::kDefaultPath);
    // The default path opens twice at once, and both handles count as open.
    plat::FileHandle again = plat::OpenDevicePath(Bus::kDefaultPath);
    ASSERT_TRUE(mouse != plat::kInvalidFile && first != plat::kInvalidFile && again != plat::kInvalidFile);
    plat::HidAttributes attributes{sizeof attributes, 0, 0, 0};
    EXPECT_EQ(getAttributes(mouse, &attributes), 1);
    EXPECT_EQ(attributes.vendorId, 0x1234);
    EXPECT_EQ(attributes.productId, 0x5678);
    EXPECT_EQ(getAttributes(again, &attributes), 1);
    EXPECT_EQ(attributes.vendorId, Bus::kVendorId);
    EXPECT_EQ(attributes.productId, Bus::kProductId);
    EXPECT_EQ(bus.openHandleCount(Bus::kDefaultPath), 2);
    for (plat::FileHandle h : {mouse, first, again}) plat::CloseDevice(h);
    EXPECT_EQ(bus.openHandleCount(), 0);

    plat::InterfaceClass otherClass = hidClass;
    // Flipping one bit gives a class that no interface belongs to.
    otherClass.data1 ^= 1;
    set = plat::OpenDeviceSet(&otherClass);
    EXPECT_FALSE(plat::EnumDeviceInterface(set, &otherClass, 0)) << "no interfaces of another class";
    plat::CloseDeviceSet(set);
    // When opening a set is made to fail, OpenDeviceSet returns kInvalidDeviceSet.
    bus.setDeviceSetFails(true);
    EXPECT_EQ(plat::OpenDeviceSet(&hidClass), plat::kInvalidDeviceSet);
}

TEST_F(BusTest, LibraryLoadsAndBindsItsEntryPointsUnlessToldOtherwise) {
    Bus& bus = Bus::instance();
    const char* names[] = {"HidD_GetHidGuid", "HidD_GetAttributes", "HidD_SetFeature", "HidD_GetFeature"};
    plat::LibraryHandle library = plat::LoadHidLibrary("HID.DLL");
    ASSERT_NE(library, nullptr);
    for (const char* name : names) EXPECT_NE(plat::FindLibraryEntry(library, name), nullptr) << name;
    // Names the library does not know resolve to null.
    EXPECT_EQ(plat::FindLibraryEntry(library, "HidD_Unknown"), nullptr);

    // Only the named entry becomes unfindable. The library stays loaded and the other entries
    // still resolve.
    bus.setMissingEntry("HidD_SetFeature");
    for (const char* name : names)
        EXPECT_EQ(plat::FindLibraryEntry(library, name) == nullptr, std::string(name) == "HidD_SetFeature") << name;
    // Each load counts until it is freed.
    EXPECT_EQ(bus.loadedLibraryCount(), 1);
    plat::FreeHidLibrary(library);
    EXPECT_EQ(bus.loadedLibraryCount(), 0);

    bus.setLibraryLoadable(false);
    EXPECT_EQ(plat::LoadHidLibrary("HID.DLL"), nullptr);
    // reset clears both the unloadable flag and the missing entry, so the library loads again with
    // all its entries.
    bus.reset();
    library = plat::LoadHidLibrary("HID.DLL");
    ASSERT_NE(library, nullptr);
    EXPECT_NE(plat::FindLibraryEntry(library, "HidD_SetFeature"), nullptr);
}

}  // namespace
