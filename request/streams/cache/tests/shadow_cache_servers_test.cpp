// The shadow-file cache between hosts: each a simulated host (a system of its own name) whose job
// serves a server behind the real channel, with the same library, member, member list and
// message file holding other texts. Every answer the cache gives is its own server's, also in a
// process that starts afresh and reads the control file back, and after the server's job ended;
// a later host that registers the same name gets its own. Nothing here starts a daemon: the
// daemon path is a fake that serves none of the servers.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/request_protocol.h"
#include "hostsim/base/data_files.h"
#include "hostsim/model/host_model.h"
#include "hostsim/testing/seed_data.h"
#include "platform/ktxcglob/testing/empty_shared_data.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"
#include "request/ktxcreq.h"
#include "request/streams/cache/shadow_cache.h"
#include "request/testing/fake_daemon_path.h"
#include "request/testing/host_job_channel.h"

namespace merl::request {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kUseCache = 0x10;
constexpr std::uint32_t kFirst = 0x10000000;
constexpr std::uint32_t kSecond = 0x40000000;

// One host: its data directory and model, and the server its job serves.
class Host {
 public:
  Host(const std::string& server, const std::string& letter)
      : dir_(merl::testing::freshTestDirectory("host-" + letter + "-")) {
    hostsim::writeAtomically(dir_ / "host.conf", "name HOST" + letter + "\n");
    const fs::path lib = dir_ / "libraries/MYLIB";
    fs::create_directories(lib / "QTXTSRC");
    hostsim::writeAtomically(lib / ("QTXTSRC/ONLYIN" + letter + ".TXT"), "000100231001Only\n");
    hostsim::writeAtomically(lib / "QTXTSRC/SAME.TXT", "000100231001Text of " + letter + "\n");
    writeMessages("ABC0001 30|First of " + letter + "|Second of " + letter + "\n");
    model_ = std::make_unique<hostsim::HostModel>(dir_);
    const hostsim::UserProfile alice = hostsim::testing::seedAlice(*model_);
    channel_ =
        std::make_unique<testing::HostJobChannel>(*model_, testing::HostJobChannelOptions{server});
  }
  ~Host() { channel_->stop(); }

  void writeMessages(const std::string& lines) const {
    std::ofstream(dir_ / "libraries/MYLIB/MSGF.msgf") << lines;
  }
  // The requests the host's job has answered.
  std::size_t answered() const { return channel_->requests().size(); }

 private:
  fs::path dir_;
  std::unique_ptr<hostsim::HostModel> model_;
  std::unique_ptr<testing::HostJobChannel> channel_;
};

// The records of a cached open up to the stream's end, joined by new-lines; the open's or the
// read's failure code as "rc N".
std::string readAll(std::uint16_t rc, ADECB* stream) {
  std::string text;
  char buffer[512];
  std::uint16_t length = 0;
  while (rc == 0 && (rc = AdeRead(stream, buffer, sizeof buffer, &length)) == 0)
    text.append(buffer, length).append("\n");
  AdeClose(stream);
  return rc == kAdeEndOfData ? text : "rc " + std::to_string(rc);
}

std::string memberList(const char* server) {
  ADECB* stream = nullptr;
  const std::uint16_t rc =
      AdeOpen(server, 2, kUseCache, const_cast<char*>("MYLIB/QTXTSRC(*ALL)"), &stream);
  return readAll(rc, stream);
}

std::string member(const char* server) {
  ADECB* stream = nullptr;
  char info[64];
  const std::uint16_t rc = AdeOpenGet(server, "MYLIB/QTXTSRC(SAME)", nullptr, kUseCache, info,
                                      sizeof info, nullptr, &stream);
  return readAll(rc, stream);
}

std::string message(const char* server, std::uint32_t options) {
  char text[256] = {};
  const std::uint16_t rc =
      AdeMsgText(server, "ABC0001 MSGF", options | kUseCache, text, sizeof text);
  return rc == 0 ? std::string(text) : "rc " + std::to_string(rc);
}

class ShadowCacheServersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(merl::testing::emptySharedData());
    resetShadowCacheForTests();
    a_ = std::make_unique<Host>("MYSRV", "A");
    b_ = std::make_unique<Host>("OTHSRV", "B");
  }
  void TearDown() override { resetShadowCacheForTests(); }

  // What each server's answers must hold, asked in turn of one and the other: its own host's
  // texts (MYSRV's host the one of `mysrvHost`), and no other host's.
  void expectOwnAnswers(const std::string& when, const std::string& mysrvHost = "A") {
    for (const auto& [server, letter] :
         {std::pair<std::string, std::string>{"MYSRV", mysrvHost}, {"OTHSRV", "B"}}) {
      SCOPED_TRACE(server + " " + when);
      const std::string list = memberList(server.c_str());
      for (const std::string host : {"A", "B", "C"})
        EXPECT_EQ(list.find("ONLYIN" + host) != std::string::npos, host == letter) << list;
      EXPECT_NE(member(server.c_str()).find("Text of " + letter), std::string::npos);
      EXPECT_EQ(message(server.c_str(), kSecond), "Second of " + letter);
      EXPECT_EQ(message(server.c_str(), kFirst | kSecond),
                "First of " + letter + "\nSecond of " + letter);
    }
  }

  fs::path cache_ = merl::testing::freshTestDirectory("servers-cache-");
  merl::testing::ScopedEnv cacheDir_{"MERLCACHEDIR", cache_.c_str()};
  // The daemon serves none of the servers: asking it starts nothing.
  testing::FakeDaemonPath daemon_{{}};
  std::unique_ptr<Host> a_;
  std::unique_ptr<Host> b_;
};

TEST_F(ShadowCacheServersTest, EachServerGetsItsOwnAnswersAlsoAfterAFreshStart) {
  expectOwnAnswers("filled");
  expectOwnAnswers("cached");
  const std::size_t answeredA = a_->answered();
  const std::size_t answeredB = b_->answered();

  // A new process: the table is read back from the control file; the hosts are not asked.
  forgetShadowCacheTable();
  expectOwnAnswers("after a fresh start");
  EXPECT_EQ(a_->answered(), answeredA);
  EXPECT_EQ(b_->answered(), answeredB);

  std::ifstream in(cache_ / "KTXCACHE.");
  std::stringstream control;
  control << in.rdbuf();
  for (const char* head : {"MYSRV/HOSTA 37 1252 ", "OTHSRV/HOSTB 37 1252 "})
    EXPECT_NE(control.str().find(head), std::string::npos) << control.str();
}

// Once a server's job has ended, the cache answers for it by its name, with its own answers only;
// a later host that registers the name gets answers of its own.
TEST_F(ShadowCacheServersTest, AServerWhoseJobEndedIsAnsweredByNameAndALaterHostByItself) {
  expectOwnAnswers("filled");
  a_.reset();
  expectOwnAnswers("after its job ended");
  a_ = std::make_unique<Host>("MYSRV", "C");
  expectOwnAnswers("filled by the later host", "C");
  expectOwnAnswers("cached from the later host", "C");
}

// A server never seen has no cached answer (705); without the cache it is not configured.
TEST_F(ShadowCacheServersTest, AServerNeverSeenHasNoCachedAnswer) {
  expectOwnAnswers("filled");
  for (const auto& [cache, code] : {std::pair<std::uint32_t, std::uint16_t>{0, kAdeNotConfigured},
                                    {kUseCache, kCacheNoEntry}}) {
    ADECB* stream = nullptr;
    EXPECT_EQ(AdeOpen("NONE", 2, cache, const_cast<char*>("MYLIB/QTXTSRC(*ALL)"), &stream), code)
        << cache;
    AdeClose(stream);
    char text[64];
    EXPECT_EQ(AdeMsgText("NONE", "ABC0001 MSGF", kSecond | cache, text, sizeof text), code)
        << cache;
  }
}

}  // namespace
}  // namespace merl::request
