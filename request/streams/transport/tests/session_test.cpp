// Session acquisition across threads and processes, and whole requests framed here, written to a
// host server job of the simulated host over its real IPC channel and answered there.

#include "request/streams/transport/session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "common/active_server_table.h"
#include "common/request_protocol.h"
#include "platform/text/ascii_case.h"
#include "platform/ktxcglob/shared_data.h"
#include "platform/ktxcglob/testing/empty_shared_data.h"
#include "platform/testing/command_process.h"
#include "platform/testing/test_directory.h"
#include "registry/ktxccdlg.h"
#include "registry/server_definitions.h"
#include "registry/settings_path.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/sleeper.h"
#include "request/streams/transport/file_information.h"
#include "request/streams/transport/reply_readers.h"
#include "request/streams/transport/request_framing.h"
#include "request/testing/daemon_served_server.h"
#include "request/testing/host_job_channel.h"
#include "request/testing/hello_host_model.h"
#include "utility/settings/merl_profile.h"
#include "utility/environment/util_env.h"

namespace merl::request {
namespace {

namespace fs = std::filesystem;
using merl::testing::CommandProcess;
using namespace std::chrono_literals;

constexpr char kClassic[] = "MERLHOST";
constexpr char kServed[] = "VSERV";

// The pauses asked for, and what happens at one of them.
std::atomic<int> pausesAsked{0};
std::atomic<std::uint32_t> lastPause{0};
std::atomic<int> clearAtPause{-1};
XCB* clearedXcb = nullptr;

void countingSleeper(std::uint32_t milliseconds) {
  lastPause = milliseconds;
  if (++pausesAsked == clearAtPause) releaseDaemonSession(clearedXcb);
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty table: nothing registered by an earlier test of this process.
    ASSERT_TRUE(merl::testing::emptySharedData());
    dir_ = merl::testing::freshTestDirectory("session-");
    model_ = testing::helloHostModel(dir_, "Hello\nworld\n");
    host_ = std::make_unique<testing::HostJobChannel>(*model_);

    ASSERT_EQ(testing::registerDaemonServed(kServed, 0), 0);
    servedXcb_ = &SMSDLGactive(kServed)->xcb;
    pausesAsked = 0;
    clearAtPause = -1;
    previousSleeper_ = setSleeper(countingSleeper);
  }
  void TearDown() override { setSleeper(previousSleeper_); }

  static std::unique_ptr<CommandProcess> holder() {
    auto process = std::make_unique<CommandProcess>("session_holder");
    EXPECT_EQ(process->readLine(), "ready");
    return process;
  }
  static std::string ask(CommandProcess& process, const std::string& line) {
    process.send(line);
    return process.readLine(60s).value_or("(no answer)");
  }

  fs::path dir_;
  std::unique_ptr<hostsim::HostModel> model_;
  std::unique_ptr<testing::HostJobChannel> host_;
  XCB* servedXcb_ = nullptr;
  Sleeper previousSleeper_ = nullptr;
};

TEST_F(SessionTest, ServersThatAreNotActive) {
  // Stored as the server dialog stores a definition.
  char iniDir[272] = {};
  UtilGetIniDir(iniDir, 270);
  ServerDefinition definition{};
  std::memcpy(definition.name, "DEFINED", 7);
  std::memcpy(definition.hostType, "ZR/600", 6);
  MERLProfile(((std::string(iniDir) + "/") + registry::kIniFileName).c_str(),
              registry::kIniFileName, 0)
      .setBinary("DEFINED",
                 std::string(reinterpret_cast<const char*>(&definition), sizeof definition),
                 registry::kServersApplication);

  IpcChannel* untouched = reinterpret_cast<IpcChannel*>(0x1234);
  EXPECT_EQ(AdeAcquireSession("DEFINED", 0, &untouched), kAdeNotActive);
  EXPECT_EQ(AdeAcquireSession("NOSUCH", 0, &untouched), kAdeNotConfigured);
  EXPECT_EQ(AdeAcquireSession("", 0, &untouched), kAdeNotConfigured);
  EXPECT_EQ(AdeAcquireSession(nullptr, 1, &untouched), kAdeNotConfigured);
  EXPECT_EQ(untouched, reinterpret_cast<IpcChannel*>(0x1234));
}

// ---- Daemon-served servers ----

TEST_F(SessionTest, ADaemonServedServerIsHeldByItsBusyByte) {
  IpcChannel* untouched = reinterpret_cast<IpcChannel*>(0x1234);
  ASSERT_EQ(AdeAcquireSession(kServed, 0x100 | kFlagNoWait, &untouched), kAdeOk);
  EXPECT_EQ(untouched, reinterpret_cast<IpcChannel*>(0x1234));
  EXPECT_EQ(servedXcb_->busy, 1);
  EXPECT_EQ(servedXcb_->busyHolder, static_cast<std::uint32_t>(::getpid()));
  // Only bit 0 counts: 0xFE waits.
  EXPECT_EQ(AdeAcquireSession(kServed, kFlagNoWait, &untouched), kAdeBusy);
  EXPECT_EQ(pausesAsked, 0);

  releaseDaemonSession(servedXcb_);
  EXPECT_EQ(servedXcb_->busy, 0);
  EXPECT_EQ(servedXcb_->busyHolder, 0u);
  EXPECT_EQ(AdeAcquireSession(kServed, 0xFE, nullptr), kAdeOk);
  EXPECT_EQ(pausesAsked, 0);
  releaseDaemonSession(servedXcb_);
}

TEST_F(SessionTest, AWaiterAcquiresAtTheFirstTestAfterTheHolderClears) {
  ASSERT_EQ(AdeAcquireSession(kServed, 0, nullptr), kAdeOk);
  clearedXcb = servedXcb_;
  clearAtPause = 3;
  EXPECT_EQ(AdeAcquireSession(kServed, 0, nullptr), kAdeOk);
  EXPECT_EQ(pausesAsked, 3);
  EXPECT_EQ(lastPause, 100u);
  EXPECT_EQ(servedXcb_->busy, 1);
  releaseDaemonSession(servedXcb_);
}

TEST_F(SessionTest, AServerInUseThroughTheWholeWaitFails) {
  ASSERT_EQ(AdeAcquireSession(kServed, 0, nullptr), kAdeOk);
  EXPECT_EQ(AdeAcquireSession(kServed, 0, nullptr), kAdeSessionFailed);
  EXPECT_EQ(pausesAsked, 20000);
  EXPECT_EQ(servedXcb_->busyHolder, static_cast<std::uint32_t>(::getpid()));
  releaseDaemonSession(servedXcb_);
}

TEST_F(SessionTest, AHolderKilledHoldingTheByteDoesNotBlockTheNext) {
  auto process = holder();
  ASSERT_EQ(ask(*process, std::string("acquire ") + kServed + " 0"), "0");
  const auto pid = static_cast<std::uint32_t>(process->pid());
  EXPECT_EQ(servedXcb_->busyHolder, pid);
  EXPECT_EQ(AdeAcquireSession(kServed, kFlagNoWait, nullptr), kAdeBusy);  // alive: in use
  process.reset();                                                        // killed -9 and reaped
  EXPECT_EQ(AdeAcquireSession(kServed, 0, nullptr), kAdeOk);
  EXPECT_EQ(pausesAsked, 0);
  EXPECT_EQ(servedXcb_->busyHolder, static_cast<std::uint32_t>(::getpid()));
  releaseDaemonSession(servedXcb_);
}

TEST_F(SessionTest, ThreadsOfTwoProcessesNeverHoldTheByteTogether) {
  const fs::path counter = dir_ / "holders";
  {
    const int fd = ::open(counter.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, sizeof(int)), 0);
    ::close(fd);
  }
  auto first = holder();
  auto second = holder();
  const std::string contend = std::string("contend ") + kServed + " 3 300 " + counter.string();
  first->send(contend);
  second->send(contend);
  EXPECT_EQ(first->readLine(120s), "0 0");
  EXPECT_EQ(second->readLine(120s), "0 0");
  EXPECT_EQ(servedXcb_->busy, 0);
  EXPECT_EQ(servedXcb_->busyHolder, 0u);
}

// ---- Servers reached through their IPC channel ----

TEST_F(SessionTest, ASecondClassicClientWaitsOrAnswersBusy) {
  auto first = holder();
  ASSERT_EQ(ask(*first, std::string("acquire ") + kClassic + " 0"), "0");

  IpcChannel* channel = nullptr;
  EXPECT_EQ(AdeAcquireSession(kClassic, kFlagNoWait, &channel), kAdeBusy);
  EXPECT_EQ(channel, nullptr);

  // Waiting: the channel opens once the first client has closed it, on the waiting thread.
  auto waiting = std::async(std::launch::async, [] {
    IpcChannel* mine = nullptr;
    const std::uint16_t rc = AdeAcquireSession(kClassic, 0, &mine);
    const bool opened = mine != nullptr;
    IpcClose(mine);
    return std::make_pair(rc, opened);
  });
  EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout);
  EXPECT_EQ(ask(*first, "release"), "released");
  EXPECT_EQ(waiting.get(), std::make_pair(std::uint16_t{kAdeOk}, true));
}

TEST_F(SessionTest, AFileInformationSelectorIsNoSessionFlag) {
  // Item 0x01 of a selector is no "do not wait": the call waits for the session and answers.
  auto first = holder();
  ASSERT_EQ(ask(*first, std::string("acquire ") + kClassic + " 0"), "0");
  auto waiting = std::async(std::launch::async, [] {
    char info[256] = {};
    return AdeGetFileInfo(kClassic, "MYLIB/QTXTSRC(HELLO)", 0xA000009, info, sizeof info);
  });
  EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout);
  EXPECT_EQ(ask(*first, "release"), "released");
  EXPECT_EQ(waiting.get(), kAdeOk);
}

TEST_F(SessionTest, AStoppedServerFailsTheSession) {
  host_->stop();  // the entry is given back: the server is no longer active
  IpcChannel* channel = nullptr;
  EXPECT_EQ(AdeAcquireSession(kClassic, 0, &channel), kAdeNotConfigured);

  // Registered without a channel behind it.
  ASSERT_EQ(SMSDLGregister("NOCHAN", "600", std::make_unique<XCB>().get()), 0);
  EXPECT_EQ(AdeAcquireSession("NOCHAN", kFlagNoWait, &channel), kAdeSessionFailed);
  EXPECT_EQ(AdeAcquireSession("NOCHAN", 0, &channel), kAdeSessionFailed);
  EXPECT_EQ(channel, nullptr);
}

// One request, framed here and written as the library writes every request.
std::uint16_t send(IpcChannel* channel, std::uint32_t selector, const char* member,
                   AdeRequestCode code = kRequestGetFileInfo) {
  std::uint8_t buffer[256];
  RequestWriter w(kClassicPolicy, buffer, SMS_XCB(channel));
  w.header(code);
  w.u32(selector & kHostFlagsMask);
  w.byte(0);
  w.llString(member);
  if (w.rc() != kAdeOk) return w.rc();
  int length = static_cast<int>(w.size());
  int mode = 2;
  return static_cast<std::uint16_t>(IpcWrite(channel, buffer, &length, &mode));
}

TEST_F(SessionTest, ARequestFramedHereIsAnsweredByTheHostJob) {
  IpcChannel* channel = nullptr;
  ASSERT_EQ(AdeAcquireSession(kClassic, kFlagNoWait, &channel), kAdeOk);
  ASSERT_NE(channel, nullptr);

  const std::uint32_t selector = kInfoName | kInfoType | kInfoRecordLength | 0xFF;
  ASSERT_EQ(send(channel, selector, "MYLIB/QTXTSRC(HELLO)"), 0);
  std::uint8_t answer[512];
  int received = 0;
  ASSERT_EQ(AdeReceiveReply(channel, answer, sizeof answer, &received), kAdeOk);
  ASSERT_GE(received, 14);
  EXPECT_EQ(readU32BE(answer + kReplyHeaderSize), selector & kHostFlagsMask);
  char info[64];
  std::uint16_t length = 0;
  ASSERT_EQ(AdeDecodeFileInfo(readU32BE(answer + kReplyHeaderSize),
                              {answer + 14, static_cast<std::size_t>(received) - 14}, info, &length,
                              SMS_XCB(channel), nullptr, false),
            kAdeOk);
  EXPECT_EQ(std::string(info, length), "HELLO     92 TXT ");
  EXPECT_EQ(AdeReceiveReply(channel, answer, sizeof answer), kAdeEndOfData);

  struct Case {
    const char* member;
    hostsim::AnswerFault fault;
    AdeRequestCode code;
    std::uint16_t expected;
  };
  const Case cases[] = {
      {"MYLIB/QTXTSRC(NONE)", hostsim::AnswerFault::kNone, kRequestGetFileInfo, 295},
      {"MYLIB/QTXTSRC(HELLO)", hostsim::AnswerFault::kBusy, kRequestGetFileInfo, kAdeBusy},
      {"MYLIB/QTXTSRC(HELLO)", hostsim::AnswerFault::kShortReply, kRequestGetFileInfo,
       kAdeTransportFailed},
      {"MYLIB/QTXTSRC(HELLO)", hostsim::AnswerFault::kNone, {9, 9}, kAdeTransportFailed},
  };
  for (const Case& c : cases) {
    host_->job().failNextAnswer(c.fault);
    ASSERT_EQ(send(channel, 0x00100000, c.member, c.code), 0);
    EXPECT_EQ(AdeReceiveReply(channel, answer, sizeof answer), c.expected) << c.member;
    // The rest of the answer, then its end.
    for (int records = 0; records < 8; ++records)
      if (AdeReceiveReply(channel, answer, sizeof answer) == kAdeEndOfData) break;
  }
  IpcClose(channel);
}

}  // namespace
}  // namespace merl::request
