// What a firmware download does when the program is asked to end under it:
// the close box, the session's end (log out, shut down) and a suspend, each
// arriving between two reports of the download as the dialog's messages do,
// and the hold on the session for the download's length.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <optional>

#include "core/app_state.h"
#include "core/dialog_messages.h"
#include "tests/firmware/firmware_fixture.h"

namespace vztest {
namespace {

constexpr const char* kQuestion =
    "The Software download is still running.\nStop it and exit? The VUZUZOD would then need the whole download "
    "again.";
constexpr const char* kNotFinished =
    "The Software download did not finish.\nThe VUZUZOD needs the whole download again: re-plug it and press "
    "Software/Language.";
constexpr const char* kHeld =
    "hold: Downloading Software to the VUZUZOD: it would need the whole download again if stopped now.";
constexpr int kImageReports = 521;

struct EndCase {
    const char* what;
    std::uint32_t message;
    std::uintptr_t wParam;
    std::optional<int> answer;  // the answer to the stop question, when it is asked
    std::intptr_t result;       // what the dialog answers the message
    bool stopped;               // the download stops part-way, and says so
    bool ended;                 // the program ends once the job has said how it ended
};

class SessionEndTest : public FirmwareTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SessionEndTest, MessageBetweenTwoReportsOfTheDownload) {
    const EndCase& c = GetParam();
    std::string path = WriteHexFile("image.hex", {HexRecord(0, 0, {0x12}), HexRecord(0, 0x7FFE, {0x02, 0x31}),
                                                  kEndRecord});
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    // Nothing to keep before the download.
    EXPECT_EQ(ui.send(dlg, plat::kMsgQueryEndSession, 0), 0);

    ui.expectBox(kRemark);
    ui.expectBox("Loaded Software - VER:3.1 GERMAN", plat::kAnswerOk);
    if (c.answer) ui.expectBox(kQuestion, *c.answer);
    if (c.stopped) ui.expectBox(kNotFinished);
    if (!c.stopped) ui.expectBox(kReplug);
    // The message comes with the 300th data report, between its write and the next one.
    std::optional<std::intptr_t> result;
    int dataReports = 0;
    device->setWritePolicy([&](int, const std::uint8_t* report) {
        if (report[1] == sim::Vuzuzod::kCmdData && ++dataReports == 300)
            result = ui.send(dlg, c.message, c.wParam);
        return sim::WriteBehaviour{};
    });
    RunUpgrade(path);

    ASSERT_TRUE(result.has_value()) << "the download did not reach report 300";
    EXPECT_EQ(*result, c.result);
    const std::vector<std::uint8_t> page = device->pageBytes(0);
    EXPECT_EQ(page[0x7FFF] == 0x31, !c.stopped);
    if (c.stopped) {
        EXPECT_EQ(dataReports, 300) << "not one report more after the stop";
        EXPECT_EQ(ui.text(dlg, res::kStatusText), "Download stopped !");
    } else {
        EXPECT_EQ(dataReports, kImageReports);
        EXPECT_EQ(ui.text(dlg, res::kStatusText), "Finished !                     ");
    }
    EXPECT_EQ(ui.ended(dlg), c.ended);
    EXPECT_EQ(ui.sessionHolds(), (std::vector<std::string>{kHeld, "release"}));
    // The session is its own again.
    if (!c.ended) {
        EXPECT_EQ(ui.send(dlg, plat::kMsgQueryEndSession, 0), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Messages, SessionEndTest,
    ::testing::Values(
        EndCase{"session end refused without a question", plat::kMsgQueryEndSession, 0, std::nullopt, 1, false, false},
        EndCase{"session end asked, Cancel goes on", plat::kMsgQueryEndSession, 1, plat::kAnswerCancel, 1, false,
                false},
        EndCase{"session end asked, OK stops and ends", plat::kMsgQueryEndSession, 1, plat::kAnswerOk, 1, true, true},
        EndCase{"session ends anyway", plat::kMsgEndSession, 1, std::nullopt, 1, true, true},
        EndCase{"session end called off", plat::kMsgEndSession, 0, std::nullopt, 1, false, false},
        EndCase{"suspend", plat::kMsgPowerBroadcast, plat::kPowerSuspend, std::nullopt, 1, true, false},
        EndCase{"close box, Cancel goes on", plat::kMsgSysCommand, plat::kSysCommandClose, plat::kAnswerCancel, 1,
                false, false},
        EndCase{"close box, OK stops and ends", plat::kMsgSysCommand, plat::kSysCommandClose, plat::kAnswerOk, 1,
                true, true},
        EndCase{"close posted by another program, OK", plat::kMsgClose, 0, plat::kAnswerOk, 1, true, true}),
    [](const ::testing::TestParamInfo<EndCase>& param) {
        std::string name;
        for (const char* p = param.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

// The listener's error can reach the dialog from the loop of a box that the
// download shows (the close question among them): the link stays open
// under the download, which goes on to its end.
using ListenerErrorTest = FirmwareTest;

TEST_F(ListenerErrorTest, ListenerErrorDuringTheDownloadLeavesTheLinkToTheJob) {
    std::string path = WriteHexFile("image.hex", {HexRecord(0, 0, {0x12}), HexRecord(0, 0x7FFE, {0x02, 0x31}),
                                                  kEndRecord});
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    ui.expectBox(kRemark);
    ui.expectBox("Loaded Software - VER:3.1 GERMAN", plat::kAnswerOk);
    ui.expectBox("Read failed on the VUZUZOD.");
    ui.expectBox(kReplug);
    int dataReports = 0;
    device->setWritePolicy([&](int, const std::uint8_t* report) {
        if (report[1] == sim::Vuzuzod::kCmdData && ++dataReports == 300) {
            std::snprintf(vz::g_app.listenerError, sizeof vz::g_app.listenerError, "Read failed on the VUZUZOD.");
            ui.send(dlg, vz::WM_LISTENER_ERROR, 0, static_cast<std::intptr_t>(vz::g_app.listenerSerial));
        }
        return sim::WriteBehaviour{};
    });
    RunUpgrade(path);
    EXPECT_EQ(dataReports, kImageReports);
    EXPECT_EQ(device->pageBytes(0)[0x7FFF], 0x31);
    EXPECT_EQ(ui.text(dlg, res::kStatusText), "Finished !                     ");
}

}  // namespace
}  // namespace vztest
