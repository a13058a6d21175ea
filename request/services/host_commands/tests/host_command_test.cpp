// Host commands run at once and as command streams, on a host server job of the simulated host
// behind its real IPC channel (classic) and through a daemon path answered by the same kind of
// job, with their command windows.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "common/active_server_table.h"
#include "common/request_protocol.h"
#include "hostsim/model/host_job.h"
#include "hostsim/model/host_model.h"
#include "platform/ktxcglob/shared_data.h"
#include "platform/testing/test_directory.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/admin/rc_messages.h"
#include "request/streams/lifecycle/stream_hooks.h"
#include "request/testing/command_window_recorder.h"
#include "request/testing/host_job_variants.h"

namespace merl::request {
namespace {

using namespace testing::variant_names;

constexpr std::uint32_t kShown = 0;  // the command window, its file given to the editor
constexpr std::uint32_t kHidden = 0x80;
constexpr std::uint32_t kNoWindow = 0x2000;
constexpr std::uint16_t kNoSession = 32668;
constexpr char kAdded[] = "Library LIBA added to library list.";
constexpr char kRemoved[] = "Library LIBA removed from library list.";

using Execute = std::uint16_t (*)(const char*, const char*, char*, std::uint32_t, std::uint32_t*,
                                  std::uint8_t*, int*);
using Opener = std::uint16_t (*)(const char*, std::uint8_t, std::uint32_t, void*, ADECB**);
struct Variant {
  const char* server;
  Execute execute;
};
const Variant kVariants[] = {{kClassic, AdeExecute}, {kServed, VDEExecute}};

class HostCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model_ = std::make_unique<hostsim::HostModel>(merl::testing::freshTestDirectory("command-"));
    model_->createLibrary("LIBA");
    hostsim::UserProfile alice;
    alice.name = "ALICE";
    variants_ = std::make_unique<testing::HostJobVariants>(*model_, alice);
  }
  hostsim::HostJobRequests& jobOf(const char* server) { return variants_->jobOf(server); }
  static XCB& servedXcb() { return SMSDLGactive(kServed)->xcb; }

  std::unique_ptr<hostsim::HostModel> model_;
  std::unique_ptr<testing::HostJobVariants> variants_;
};

TEST_F(HostCommandTest, BothVariantsLeaveTheSameLogAndShowItUnlessTold) {
  {
    // Told to hide it, the log is written and, no editor taking it, removed again.
    testing::CommandWindowRecorder hidden;
    for (const Variant& variant : kVariants) {
      SCOPED_TRACE(variant.server);
      int logged = 0;
      ASSERT_EQ(variant.execute(variant.server, "ADDLIBLE LIBA", nullptr, kHidden, nullptr, nullptr,
                                &logged),
                0);
      EXPECT_EQ(logged, 1);
      EXPECT_TRUE(hidden.files().empty());
      EXPECT_EQ(jobOf(variant.server).job().userLibraries.front(), "LIBA");
    }
  }

  testing::CommandWindowRecorder windows;
  for (const Variant& variant : kVariants) {
    int logged = 0;
    ASSERT_EQ(variant.execute(variant.server, "RMVLIBLE LIBA", nullptr, kShown, nullptr, nullptr,
                              &logged),
              0);
    EXPECT_EQ(logged, 1);
  }
  // Each variant's title and log file; the log ends with the line end of its showing.
  const auto starts = windows.starts(4);
  ASSERT_EQ(starts.size(), 4u);
  const std::string log = std::string("RMVLIBLE LIBA\n") + kRemoved + "\n\n";
  EXPECT_EQ(windows.files(), (std::multiset<std::string>{log, log}));
  // Per server, the log file's start (its blank title sorts first), then the title's.
  auto start = starts.begin();
  for (const char* server : {kClassic, kServed}) {
    EXPECT_EQ(start->at(4), server);
    EXPECT_EQ((start++)->at(5), " ");
    EXPECT_EQ(*start++, (testing::CommandWindowRecorder::Arguments{"MERLEDIT", "/C", "MERL", "D",
                                                                   server, "RMVLIBLE LIBA", " "}));
  }
}

TEST_F(HostCommandTest, FunctionThreeHandsBackValueIndicatorAndTheSecondText) {
  for (const Variant& variant : kVariants) {
    SCOPED_TRACE(variant.server);
    testing::CommandWindowRecorder windows;
    char second[256] = "MEMBER";
    std::uint32_t value = 99;
    std::uint8_t indicator = 99;
    int logged = 9;
    EXPECT_EQ(variant.execute(variant.server, "CHGCURLIB LIBA", second, kNoWindow, &value,
                              &indicator, &logged),
              0);
    EXPECT_EQ(value, 1u);  // one message
    EXPECT_EQ(indicator, 0);
    EXPECT_STREQ(second, "MEMBER");
    EXPECT_EQ(logged, 0);
    EXPECT_TRUE(windows.files().empty());
    EXPECT_EQ(jobOf(variant.server).job().currentLibrary, "LIBA");
  }
  // The daemon path gives the busy byte back as soon as the reply is in.
  EXPECT_EQ(servedXcb().busy, 0);
}

// A command that fails sends its messages with the code that says to heed them: the window
// shows why it failed.
TEST_F(HostCommandTest, AFailedCommandLogsTheHostsMessages) {
  for (const Variant& variant : kVariants) {
    SCOPED_TRACE(variant.server);
    testing::CommandWindowRecorder windows;
    int logged = 0;
    EXPECT_EQ(variant.execute(variant.server, "CRTLIB LIB(9BAD)", nullptr, kShown, nullptr, nullptr,
                              &logged),
              576);
    EXPECT_EQ(logged, 1);
    EXPECT_EQ(windows.files(), std::multiset<std::string>{"CRTLIB LIB(9BAD)\n"
                                                          "Value '9BAD' for LIB not a valid name.\n"
                                                          "Error found on command.\n\n"});
  }
}

// A failure code (here of a command with a second text) is logged with the command and the
// code's text.
TEST_F(HostCommandTest, FailuresLogTheCommandAndTheCodesText) {
  for (const Variant& variant : kVariants) {
    SCOPED_TRACE(variant.server);
    testing::CommandWindowRecorder windows;
    int logged = 0;
    char second[16] = "X";
    EXPECT_EQ(variant.execute(variant.server, "CRTLIB LIB(9BAD)", second, kShown, nullptr, nullptr,
                              &logged),
              2);
    EXPECT_EQ(logged, 1);
    EXPECT_EQ(windows.files(),
              std::multiset<std::string>{"CRTLIB LIB(9BAD)\n" + rcWindowText(2) + "\n\n"});

    testing::CommandWindowRecorder quiet;
    logged = 0;
    EXPECT_EQ(variant.execute(variant.server, "CRTLIB LIB(9BAD)", second, kNoWindow, nullptr,
                              nullptr, &logged),
              2);
    EXPECT_EQ(logged, 0);
    EXPECT_TRUE(quiet.files().empty());
  }
}

TEST_F(HostCommandTest, NoSessionOnAHostOfType600ShowsBusyOnTheClassicVariantOnly) {
  const std::uint16_t shown[] = {kAdeBusy, kNoSession};
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(kVariants[variant].server);
    testing::CommandWindowRecorder windows;
    jobOf(kVariants[variant].server).failNextAnswer(hostsim::AnswerFault::kNoSession);
    char second[256] = "X";
    EXPECT_EQ(kVariants[variant].execute(kVariants[variant].server, "CHGCURLIB LIBA", second,
                                         kShown, nullptr, nullptr, nullptr),
              kNoSession);
    EXPECT_EQ(windows.files(), std::multiset<std::string>{"CHGCURLIB LIBA\n" +
                                                          rcWindowText(shown[variant]) + "\n\n"});
  }
}

TEST_F(HostCommandTest, LongTextsAreCutOrRefused) {
  for (const Variant& variant : kVariants) {
    SCOPED_TRACE(variant.server);
    const std::string library = std::string("BIG") + (variant.server == kClassic ? "1" : "2");
    const std::string big = "CRTLIB LIB(" + library + ") TEXT('" + std::string(12280, 'A') + "')";
    testing::CommandWindowRecorder windows;
    EXPECT_EQ(
        variant.execute(variant.server, big.c_str(), nullptr, kShown, nullptr, nullptr, nullptr),
        kAdeRecordCut);
    ASSERT_EQ(windows.files().size(), 1u);
    EXPECT_EQ(windows.files().begin()->substr(0, 12288), big.substr(0, 12287) + "\n");
    EXPECT_TRUE(model_->libraryExists(library));

    const std::string tooLong = "CRTLIB LIB(LONG) TEXT('" + std::string(13000, 'B') + "')";
    EXPECT_EQ(variant.execute(variant.server, tooLong.c_str(), nullptr, kNoWindow, nullptr, nullptr,
                              nullptr),
              kAdeBufferTooSmall);
    EXPECT_FALSE(model_->libraryExists("LONG"));
  }
}

TEST_F(HostCommandTest, TheWorkstationStartsItsEditorAndSendsNothing) {
  testing::CommandWindowRecorder windows;
  int logged = 9;
  EXPECT_EQ(VDEExecute("LOCAL", "/src/a.rpg", nullptr, 0, nullptr, nullptr, &logged), 0);
  const auto starts = windows.starts(1);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(*starts.begin(), (testing::CommandWindowRecorder::Arguments{
                                 "MERLEDIT", "/C", "MERL", "D", "LOCAL", "/src/a.rpg"}));
  EXPECT_EQ(logged, 0);
  EXPECT_TRUE(variants_->daemon().requests().empty());
}

TEST_F(HostCommandTest, CommandStreamsSendTheCommandAndReadItsMessages) {
  struct StreamVariant {
    const char* server;
    Opener open;
    std::uint16_t (*read)(ADECB*, char*, std::uint16_t, std::uint16_t*);
    std::uint16_t (*close)(ADECB*);
  };
  for (const StreamVariant& variant : {StreamVariant{kClassic, AdeOpen, AdeRead, AdeClose},
                                       StreamVariant{kServed, VDEOpen, VDERead, VDEClose}}) {
    SCOPED_TRACE(variant.server);
    testing::CommandWindowRecorder windows;
    char command[] = "addlible liba";
    ADECB* stream = nullptr;
    ASSERT_EQ(variant.open(variant.server, kOpCommand, 0x20, command, &stream), 0);
    char buffer[128];
    std::uint16_t length = 0;
    ASSERT_EQ(variant.read(stream, buffer, sizeof buffer, &length), 0);
    EXPECT_STREQ(buffer, kAdded);
    EXPECT_EQ(variant.read(stream, buffer, sizeof buffer, &length), kAdeEndOfData);
    EXPECT_EQ(variant.close(stream), 0);
    // The read's window, shown; the open's, not shown, leaves no file.
    EXPECT_EQ(windows.files(), (std::multiset<std::string>{std::string(kAdded) + "\n\n"}));
  }
}

TEST_F(HostCommandTest, DaemonCommandStreamsTakeAPromptedCommandButNoCurrentLibrary) {
  ADECB* stream = nullptr;
  char prompted[] = "?ADDLIBLE LIBA";
  ASSERT_EQ(VDEOpen(kServed, kOpCommand, kNoWindow, prompted, &stream), 0);
  EXPECT_STREQ(prompted, "ADDLIBLE LIBA");
  EXPECT_EQ(std::string(stream->programName, kProgramNameSize), "VSNDEXCREQ");
  EXPECT_EQ(VDEClose(stream), 0);
  ASSERT_EQ(variants_->daemon().requests().size(), 1u);
  EXPECT_EQ(variants_->daemon().requests()[0].size(), 4u + 4 + 2 + 13);  // the '?' is not sent

  for (const char* refused : {"?chgcurlib LIBA", "ChgCurLib LIBA"}) {
    char command[32];
    std::strcpy(command, refused);
    EXPECT_EQ(VDEOpen(kServed, kOpCommand, kNoWindow, command, &stream), kAdeNotAvailable);
    EXPECT_EQ(VDEClose(stream), 0);
  }
  std::string tooLong = "CRTLIB LIB(LONG) TEXT('" + std::string(12300, 'B') + "')";
  EXPECT_EQ(AdeOpen(kClassic, kOpCommand, kNoWindow, tooLong.data(), &stream), kAdeBufferTooSmall);
  EXPECT_EQ(AdeClose(stream), 0);
  EXPECT_EQ(VDEOpen(kServed, kOpCommand, kNoWindow, tooLong.data(), &stream), kAdeBufferTooSmall);
  EXPECT_EQ(VDEClose(stream), 0);
  EXPECT_EQ(variants_->daemon().requests().size(), 1u);
  EXPECT_EQ(servedXcb().busy, 0);
}

}  // namespace
}  // namespace merl::request
