// The shadow-file cache between two hosts: each a simulated host's job behind the real channel of
// a server of its own, with the same library, member, member list and message file holding other
// texts. Every answer the cache gives is its own server's, also in a process that starts afresh
// and reads the control file back.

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
#include "request/testing/host_job_channel.h"
#include "request/testing/own_daemon.h"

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
    // Asking whether a server that is not active is daemon-served starts a daemon when none
    // runs: this one is found instead.
    ASSERT_TRUE(daemon_.ready()) << "the test's own daemon did not start";
    resetShadowCacheForTests();
    a_ = std::make_unique<Host>("MYSRV", "A");
    b_ = std::make_unique<Host>("OTHSRV", "B");
  }
  void TearDown() override { resetShadowCacheForTests(); }

  // What each server's answers must hold, asked in turn of one and the other.
  void expectOwnAnswers(const std::string& when) {
    for (const auto& [server, letter] : {std::pair{"MYSRV", "A"}, std::pair{"OTHSRV", "B"}}) {
      const std::string list = memberList(server);
      EXPECT_NE(list.find(std::string("ONLYIN") + letter), std::string::npos)
          << server << " " << when << ": " << list;
      EXPECT_EQ(list.find(std::string("ONLYIN") + (*letter == 'A' ? "B" : "A")), std::string::npos)
          << server << " " << when << ": " << list;
      EXPECT_NE(member(server).find(std::string("Text of ") + letter), std::string::npos)
          << server << " " << when;
      EXPECT_EQ(message(server, kSecond), std::string("Second of ") + letter)
          << server << " " << when;
      EXPECT_EQ(message(server, kFirst | kSecond),
                std::string("First of ") + letter + "\nSecond of " + letter)
          << server << " " << when;
    }
  }

  fs::path cache_ = merl::testing::freshTestDirectory("servers-cache-");
  merl::testing::ScopedEnv cacheDir_{"MERLCACHEDIR", cache_.c_str()};
  testing::OwnDaemon daemon_;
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
  for (const char* head : {"MYSRV 37 1252 ", "OTHSRV 37 1252 "})
    EXPECT_NE(control.str().find(head), std::string::npos) << control.str();
}

// A server that is not active: the cache answers as a request to it would, whether or not
// another server's answers are kept under the same key.
TEST_F(ShadowCacheServersTest, AServerThatIsNotActiveIsSaidToBeSo) {
  expectOwnAnswers("filled");
  for (const std::uint32_t cache : {0u, kUseCache}) {
    ADECB* stream = nullptr;
    EXPECT_EQ(AdeOpen("NONE", 2, cache, const_cast<char*>("MYLIB/QTXTSRC(*ALL)"), &stream),
              kAdeNotConfigured)
        << cache;
    AdeClose(stream);
    char text[64];
    EXPECT_EQ(AdeMsgText("NONE", "ABC0001 MSGF", kSecond | cache, text, sizeof text),
              kAdeNotConfigured)
        << cache;
  }
}

}  // namespace
}  // namespace merl::request
