// Block write and block read: the exact reports, the captions and progress,
// and every failure the user is told of.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "device/report_transport.h"
#include "platform/kernel.h"
#include "protocol/block_transfer.h"
#include "protocol/job_progress.h"
#include "resources/resource_ids.h"
#include "tests/support/system_fixture.h"

namespace vztest {
namespace {

using Kind = sim::WriteBehaviour::Kind;

std::vector<std::uint8_t> Pattern(std::size_t n) {
    std::vector<std::uint8_t> data(n);
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return data;
}

class BlockTransferTest : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        OpenLinked(sim::Vuzuzod::kModeUpgrade);
        // Most cases write the user point area, which the device opens with page 128.
        ASSERT_TRUE(vz::SetPage(128));
        device->clearReports();
    }
    std::vector<std::string> StatusTexts() { return ui.textHistory(dlg, res::kStatusText); }
    // Whether another thread can take the transfer lock (it is recursive, so this one always could).
    static bool LockIsFree() {
        std::atomic<bool> entered{false};
        std::thread other([&] {
            plat::EnterLock(vz::g_app.deviceLock);
            plat::LeaveLock(vz::g_app.deviceLock);
            entered = true;
        });
        bool free = WaitUntil([&] { return entered.load(); });
        if (free)
            other.join();
        else
            other.detach();
        return free;
    }
};

TEST_F(BlockTransferTest, FullPageWriteSendsHeaderAnd521DataReports) {
    auto data = Pattern(0x8000);
    ASSERT_TRUE(vz::SetPage(0));
    device->clearReports();
    ASSERT_TRUE(vz::BlockWrite(vz::ProgressKind::Software, vz::RegionType::Paged, 0, data.data(), 0x8000, vz::kNoStop));

    auto reports = device->reports();
    ASSERT_EQ(reports.size(), 1u + 521u + 1u);  // header, data, status request
    sim::Report header{};
    header[1] = vz::CMD_WRITE;
    header[3] = 0x80;  // address 0x8000
    header[5] = 0x80;  // length 0x8000
    EXPECT_EQ(reports[0], header);
    std::vector<std::uint8_t> sent;
    for (int i = 1; i <= 521; ++i) {
        EXPECT_EQ(reports[i][0], 0);
        EXPECT_EQ(reports[i][1], 0);
        std::size_t n = i < 521 ? 63 : 8;
        sent.insert(sent.end(), reports[i].begin() + 2, reports[i].begin() + 2 + static_cast<long>(n));
    }
    EXPECT_EQ(sent, data);
    EXPECT_EQ(reports.back()[1], vz::CMD_GET_STATUS);
    EXPECT_EQ(device->pageBytes(0), data);

    auto texts = StatusTexts();
    ASSERT_EQ(texts.size(), 522u);
    EXPECT_EQ(texts.front(), "Downloading Software... 0%");
    EXPECT_EQ(texts[520], "Downloading Software... 100%");
    EXPECT_EQ(texts.back(), "Finished !                     ");
    auto positions = ui.progressHistory(dlg, res::kProgressBar);
    ASSERT_EQ(positions.size(), 521u);
    EXPECT_EQ(positions.front(), 0);
    EXPECT_EQ(positions[259], 49);  // 260 x 63 = 16380 of 32768 bytes: 49.99%, cut to 49
    EXPECT_EQ(positions.back(), 100);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
}

TEST_F(BlockTransferTest, ChunkingAtTheReportBoundary) {
    const struct {
        std::uint16_t length;
        std::vector<std::size_t> chunks;
    } cases[] = {{2, {2}}, {63, {63}}, {64, {63, 1}}, {126, {63, 63}}, {127, {63, 63, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        device->clearReports();
        auto data = Pattern(c.length);
        ASSERT_TRUE(vz::BlockWrite(vz::ProgressKind::UserData, vz::RegionType::UserPoints, 0, data.data(), c.length,
                                   vz::kNoStop));
        auto reports = device->reports();
        ASSERT_EQ(reports.size(), c.chunks.size() + 2);
        EXPECT_EQ(reports[0][5] * 256 + reports[0][6], c.length);
        std::size_t done = 0;
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            EXPECT_TRUE(std::equal(data.begin() + static_cast<long>(done),
                                   data.begin() + static_cast<long>(done + c.chunks[i]), reports[i + 1].begin() + 2));
            done += c.chunks[i];
        }
    }
}

TEST_F(BlockTransferTest, CaptionFollowsTheProgressKind) {
    const struct {
        vz::ProgressKind kind;
        const char* caption;
    } cases[] = {{vz::ProgressKind::Software, "Downloading Software... 100%"},
                 {vz::ProgressKind::SystemData, "Downloading System Data... 100%"},
                 {vz::ProgressKind::UserData, "Downloading User Data... 100%"},
                 {static_cast<vz::ProgressKind>(5), "Downloading User Data... 100%"}};
    std::uint8_t data[2] = {1, 2};
    for (const auto& c : cases) {
        ASSERT_TRUE(vz::BlockWrite(c.kind, vz::RegionType::UserPoints, 0, data, 2, vz::kNoStop));
        auto texts = StatusTexts();
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[texts.size() - 2], c.caption);  // shown once, then the finished text
        EXPECT_EQ(texts.back(), "Finished !                     ");
    }
}

TEST_F(BlockTransferTest, ZeroLengthIsRefusedBeforeAnythingIsSent) {
    std::uint8_t data[1] = {0};
    ui.expectBox("Invalid parameter.");
    EXPECT_FALSE(vz::BlockWrite(vz::ProgressKind::Software, vz::RegionType::Paged, 0, data, 0, vz::kNoStop));
    ui.expectBox("Invalid parameter.");
    EXPECT_FALSE(vz::BlockRead(vz::RegionType::UserPoints, 0, data, 0, vz::kNoStop));
    EXPECT_TRUE(device->reports().empty());
}

// What the device stored is not what was sent: said, and the write fails,
// so that no caller goes on (a count over bad records, the next sector) as
// if it had gone through.
TEST_F(BlockTransferTest, ChecksumMismatchIsShownAndTheWriteFails) {
    // 0xFF + 0xFF + 0x01 = 0x1FF: checksum 0xFF
    std::uint8_t data[3] = {0xFF, 0xFF, 0x01};
    device->forceChecksum(0xFF);
    EXPECT_TRUE(vz::BlockWrite(vz::ProgressKind::UserData, vz::RegionType::UserPoints, 0, data, 3, vz::kNoStop));
    EXPECT_TRUE(ui.boxes().empty());

    device->forceChecksum(0xFE);
    const char* text =
        "Write operation failed: the checksum calculated from a readback does not match the checksum for the data "
        "written.";
    ui.expectBox(text);
    EXPECT_FALSE(vz::BlockWrite(vz::ProgressKind::UserData, vz::RegionType::UserPoints, 0, data, 3, vz::kNoStop));
    EXPECT_EQ(ui.text(dlg, res::kStatusText), "Sent, check failed !");
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].title, "Write Flash");
    EXPECT_EQ(ui.boxes()[0].flags, plat::kBoxIconExclamation);
    EXPECT_EQ(ui.boxes()[0].owner, dlg);
}

// Everything went out, but the device's check never came back: that is not
// "Finished !", and the write is not a success.
TEST_F(BlockTransferTest, WriteWhoseCheckCannotBeReadFails) {
    const struct {
        const char* what;
        std::function<void(sim::Vuzuzod&)> arrange;
        std::vector<std::string> boxes;
    } cases[] = {
        {"status request not sent",
         [](sim::Vuzuzod& target) {
             target.setWritePolicy([](int, const std::uint8_t* r) {
                 return sim::WriteBehaviour{r[1] == vz::CMD_GET_STATUS ? sim::WriteBehaviour::Never
                                                                        : sim::WriteBehaviour::AtOnce};
             });
         },
         {"Error sending CMD_GET_STATUS command.\nThe data was sent, but the VUZUZOD's check of it could not be "
          "read."}},
        {"unplugged at the status request", [](sim::Vuzuzod& target) { target.unplugAtReport(5); },
         {"Error sending CMD_GET_STATUS command.\nThe data was sent, but the VUZUZOD's check of it could not be "
          "read."}},
        {"status reply not read",
         [](sim::Vuzuzod& target) { target.failFeatureReads([](int) { return true; }); },
         {"Error reading CMD_GET_STATUS reply."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();  // linked in upgrade mode, page 128 selected
        c.arrange(*device);
        for (const std::string& box : c.boxes) ui.expectBox(box);
        auto data = Pattern(200);  // the header, four data reports, then the status request
        EXPECT_FALSE(vz::BlockWrite(vz::ProgressKind::UserData, vz::RegionType::UserPoints, 0, data.data(), 200,
                                    vz::kNoStop));
        EXPECT_EQ(ui.boxes().size(), c.boxes.size());
        EXPECT_EQ(ui.text(dlg, res::kStatusText), "Sent, not checked !");
        EXPECT_TRUE(LockIsFree());
        device->setWritePolicy(nullptr);
    }
}

TEST_F(BlockTransferTest, ShortWriteShowsWriteFailAndGoesOn) {
    device->setWritePolicy([](int attempt, const std::uint8_t*) {
        return sim::WriteBehaviour{Kind::AtOnce, 0, attempt == 2 ? 64u : 65u};
    });
    auto data = Pattern(200);
    ui.expectBox("WriteFail");
    EXPECT_TRUE(
        vz::BlockWrite(vz::ProgressKind::UserData, vz::RegionType::UserPoints, 0, data.data(), 200, vz::kNoStop));
    EXPECT_EQ(ui.boxes()[0].title, "Error");
    EXPECT_EQ(ui.boxes()[0].flags, plat::kBoxOk);
    EXPECT_EQ(ui.boxes()[0].owner, dlg);
    EXPECT_EQ(device->reports().size(), 1u + 4u + 1u);
    EXPECT_EQ(device->peek(0x4000, 200), data);
}

TEST_F(BlockTransferTest, DataReportIsWrittenAtMostFourTimes) {
    // Header goes out; every later attempt never completes.
    device->setWritePolicy([](int attempt, const std::uint8_t*) {
        return attempt == 0 ? sim::WriteBehaviour{} : sim::WriteBehaviour{Kind::Never};
    });
    auto data = Pattern(10);
    ui.expectBox("Error writing data.");
    EXPECT_FALSE(
        vz::BlockWrite(vz::ProgressKind::UserData, vz::RegionType::UserPoints, 0, data.data(), 10, vz::kNoStop));
    EXPECT_EQ(device->writeAttempts(), 1 + 4);
    // Each of the four sends waits its 50 ms for the write, none sleeps.
    EXPECT_EQ(Waits(), std::vector<std::uint32_t>(4, 50));
    EXPECT_TRUE(Sleeps().empty());

    // A data report that gets through on the second send goes on. The
    // device still waits for the data of the failed write, which this
    // header abandons.
    allowViolations = true;
    device->clearReports();
    device->setWritePolicy([](int attempt, const std::uint8_t*) {
        return attempt == 1 || attempt == 2 ? sim::WriteBehaviour{Kind::Never} : sim::WriteBehaviour{};
    });
    EXPECT_TRUE(
        vz::BlockWrite(vz::ProgressKind::UserData, vz::RegionType::UserPoints, 0, data.data(), 10, vz::kNoStop));
    EXPECT_EQ(device->peek(0x4000, 10), data);
}

// A write that the kernel has under way cannot be cancelled: it ends only
// with the kernel's own time-out, long after all four sends of a data
// report would have taken. The block stops at that report, which is not
// sent again; the user is told the device is not answering, and while the
// report waits past a second the status line says so.
TEST_F(BlockTransferTest, AReportTheKernelHoldsStopsTheBlockThere) {
    device->setWritePolicy([](int attempt, const std::uint8_t*) {
        sim::WriteBehaviour held{Kind::HeldByKernel};
        held.heldFor = std::chrono::milliseconds(1200);
        return attempt == 2 ? held : sim::WriteBehaviour{};
    });
    auto data = Pattern(200);
    ui.expectBox(std::string("Error writing data.\n") + vz::kNotAnsweringText);
    EXPECT_FALSE(
        vz::BlockWrite(vz::ProgressKind::UserData, vz::RegionType::UserPoints, 0, data.data(), 200, vz::kNoStop));
    EXPECT_EQ(device->writeAttempts(), 3);    // the header, the first data report, the held one
    EXPECT_EQ(device->reports().size(), 2u);  // the held one never arrived
    const std::vector<std::string> texts = StatusTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), vz::kWaitingForDeviceText), texts.end());
    EXPECT_EQ(ui.text(dlg, res::kStatusText), "Downloading User Data... 31%");
    EXPECT_TRUE(Sleeps().empty());
    EXPECT_TRUE(LockIsFree());
}

// Every report is still under way when its polls run out and goes through
// as it is cancelled: each reaches the device once, so the block arrives
// whole and its readback checksum matches.
TEST_F(BlockTransferTest, ReportsThatGoThroughDuringTheirCancelAreSentOnce) {
    device->setWritePolicy([](int, const std::uint8_t*) { return sim::WriteBehaviour{Kind::CompletesDuringCancel}; });
    auto data = Pattern(200);
    EXPECT_TRUE(
        vz::BlockWrite(vz::ProgressKind::UserData, vz::RegionType::UserPoints, 0, data.data(), 200, vz::kNoStop));
    EXPECT_EQ(device->writeAttempts(), 1 + 4 + 1);
    EXPECT_EQ(device->reports().size(), 1u + 4u + 1u);  // header, data, status request
    EXPECT_EQ(device->peek(0x4000, 200), data);
    EXPECT_EQ(StatusTexts().back(), "Finished !                     ");
}

TEST_F(BlockTransferTest, HeaderThatCannotBeSent) {
    device->setWritePolicy([](int, const std::uint8_t*) { return sim::WriteBehaviour{Kind::FailAtOnce}; });
    std::uint8_t data[4] = {};
    ui.expectBox("Error sending CMD_WRITE command.");
    EXPECT_FALSE(vz::BlockWrite(vz::ProgressKind::Software, vz::RegionType::Paged, 0, data, 4, vz::kNoStop));
    ui.expectBox("Error sending CMD_READ command.");
    EXPECT_FALSE(vz::BlockRead(vz::RegionType::UserPoints, 0, data, 4, vz::kNoStop));
}

TEST_F(BlockTransferTest, ReadCollectsFeatureReportsWithProgress) {
    auto data = Pattern(300);
    device->poke(0x4002, data);
    std::vector<std::uint8_t> dest(300);
    ASSERT_TRUE(vz::BlockRead(vz::RegionType::UserPoints, 2, dest.data(), 300, vz::kNoStop));
    EXPECT_EQ(dest, data);
    auto reports = device->reports();
    ASSERT_EQ(reports.size(), 1u);
    sim::Report header{};
    header[1] = vz::CMD_READ;
    header[2] = 2;
    header[3] = 0x40;
    header[4] = 0x02;
    header[5] = 0x01;
    header[6] = 0x2C;
    EXPECT_EQ(reports[0], header);
    EXPECT_EQ(device->featureReadCount(), 5);  // 4 x 63 + 48
    EXPECT_EQ(StatusTexts().back(), "Reading User Data... 100%");
    EXPECT_EQ(StatusTexts().front(), "Reading User Data... 21%");

    device->clearReports();
    std::uint8_t two[2];
    ASSERT_TRUE(vz::BlockRead(vz::RegionType::UserPoints, 0, two, 2, vz::kNoStop));
    EXPECT_EQ(device->featureReadCount(), 1);
}

TEST_F(BlockTransferTest, FailedReplyKeepsWhatWasRead) {
    auto data = Pattern(130);
    device->poke(0x4000, data);
    device->failFeatureReads([](int index) { return index == 1; });
    std::vector<std::uint8_t> dest(130, 0xEE);
    ui.expectBox("Error reading CMD_READ reply.");
    EXPECT_FALSE(vz::BlockRead(vz::RegionType::UserPoints, 0, dest.data(), 130, vz::kNoStop));
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 63, dest.begin()));
    EXPECT_EQ(dest[63], 0xEE);
}

TEST_F(BlockTransferTest, StopRequestEndsTheTransferBetweenReportsAndFreesTheLock) {
    std::atomic<bool> stop{false};
    device->setWritePolicy([&stop](int attempt, const std::uint8_t*) {
        if (attempt == 3) stop = true;  // the program is closing
        return sim::WriteBehaviour{};
    });
    auto data = Pattern(1000);
    EXPECT_FALSE(
        vz::BlockWrite(vz::ProgressKind::SystemData, vz::RegionType::UserPoints, 0, data.data(), 1000, &stop));
    EXPECT_EQ(device->reports().size(), 4u);  // header and three data reports, no status
    EXPECT_TRUE(ui.boxes().empty());
    std::atomic<bool> entered{false};
    std::thread other([&] {
        plat::EnterLock(vz::g_app.deviceLock);
        plat::LeaveLock(vz::g_app.deviceLock);
        entered = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return entered.load(); }));
    other.join();
    allowViolations = true;  // the device still waits for the rest of the block
}

TEST(ProgressPercent, WholePartOfTheShare) {
    EXPECT_EQ(vz::ProgressPercent(63, 32768), 0);
    EXPECT_EQ(vz::ProgressPercent(32768, 32768), 100);
    EXPECT_EQ(vz::ProgressPercent(1, 3), 33);
    EXPECT_EQ(vz::ProgressPercent(2, 3), 66);
    EXPECT_EQ(vz::ProgressPercent(65535, 65535), 100);
}

}  // namespace
}  // namespace vztest

namespace vztest {
namespace {

// The time left is told only once the pace is known, and never at the end.
TEST(JobProgressTest, TimeLeftOnceThePaceIsKnown) {
    struct Case {
        std::uint64_t elapsedMs;
        std::uint32_t done, total;
        const char* shown;
    } cases[] = {
        {1999, 50, 100, ""},                      // too early
        {10000, 4, 100, ""},                      // too little done to tell
        {2000, 50, 100, " (about 2 s left)"},
        {3000, 25, 100, " (about 9 s left)"},
        {10000, 10, 100, " (about 2 min left)"},  // 90 s and more in minutes
        {60000, 20, 100, " (about 4 min left)"},
        {5000, 100, 100, ""},                     // done
        {5000, 99, 100, " (about 1 s left)"},     // rounds up to a second, never 0
        {2000, 1, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vz::TimeLeftText(vz::EstimateSecondsLeft(c.elapsedMs, c.done, c.total)), c.shown)
            << c.elapsedMs << " ms, " << c.done << " of " << c.total;
}

}  // namespace
}  // namespace vztest
