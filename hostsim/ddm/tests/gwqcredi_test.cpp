// The local redirector stand-in GWQCREDI as a process: it signs on to the DDM server with the
// system's credential mapping and relays a conversation that calls back on a local port.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <system_error>

#include "common/credential_mapping.h"
#include "hostsim/testing/ddm_test_bytes.h"
#include "hostsim/testing/host_fixture.h"
#include "platform/base/merl_home.h"
#include "platform/named/named_file_mapping.h"
#include "platform/net/hosts_file.h"
#include "platform/net/socket_io.h"

extern char** environ;

namespace merl::hostsim::testing {
namespace {

class RedirectorTest : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    net::writeHostsEntry("REDIR", "127.0.0.1", host->portOffset());
    ASSERT_EQ(net::listenOn("127.0.0.1", "0", &listener_), net::NetError::kOk);
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &len);
    callBackPort_ = std::to_string(ntohs(sa.sin_port));
  }
  void TearDown() override { net::closeSocket(&listener_); }

  // The credential mapping of REDIR, as the run-time library writes it.
  void writeMapping(const std::string& user, const std::string& password) {
    std::error_code ec;
    mapping_ = named::NamedFileMapping::create("REDIR", host::kCredentialMappingSize, ec);
    ASSERT_FALSE(ec);
    auto view = mapping_.mapView(ec);
    ASSERT_FALSE(ec);
    std::string text = user;
    text.resize(10, ' ');
    text += password;
    text.resize(20, ' ');
    std::memcpy(view.data(), text.c_str(), text.size() + 1);
  }

  // Starts GWQCREDI REDIR 0.0.0.0 PORT and waits for its end; the exit status.
  int run(const std::function<void()>& whileRunning = {}) {
    const std::string program = (programDir() / "GWQCREDI").string();
    const std::string record = "MERL_RECORD_FILE=" + recordFile().string();
    std::vector<std::string> args{"GWQCREDI", "REDIR", "0.0.0.0", callBackPort_};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
    env.push_back(const_cast<char*>(record.c_str()));
    env.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), env.data()) != 0)
      return -1;
    if (whileRunning) whileRunning();
    for (int i = 0; i < 2000; ++i) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid)
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
      ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -3;
  }

  std::filesystem::path recordFile() const { return merlHome() / "gwqcredi.args"; }

  bool callBackPending() const {
    pollfd p{listener_, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
  }

  int listener_ = -1;
  std::string callBackPort_;
  named::NamedFileMapping mapping_;
};

TEST_F(RedirectorTest, SignsOnWithTheMappingAndRelays) {
  writeMapping("alice", "secret");
  const int status = run([&] {
    int fd = -1;
    ASSERT_EQ(net::acceptOne(listener_, 20000, &fd), net::NetError::kOk);
    auto c = RawClient::adopt(fd);
    // The redirector's connection is the host's first job, and it is signed on.
    EXPECT_EQ(c->exchangeChain(excsatRequest()),
              hex("0038 d002 0001 0032 1443 0019 115e") + ebcdic("000001/QUSER/QDDMSRVR") +
                  hex("000d 115a") + ebcdic("V07R03M00") + hex("0008 1404 1440 0005"));
    EXPECT_EQ(c->exchangeChain(submitRequest(2, "CHGJOB")),
              hex("0010 d002 0002 000a 124b 0006 1149 0000"));
  });  // the client closes: the relay ends
  EXPECT_EQ(status, 0);
  std::ifstream in(recordFile());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "GWQCREDI\nREDIR\n0.0.0.0\n" + callBackPort_ + "\n");
}

TEST_F(RedirectorTest, WithoutMappingOrSignOnThereIsNoCallBack) {
  EXPECT_EQ(run(), 3);  // no mapping
  writeMapping("ALICE", "WRONG");
  EXPECT_EQ(run(), 5);
  EXPECT_FALSE(callBackPending());
  EXPECT_TRUE(std::filesystem::exists(recordFile()));
}

}  // namespace
}  // namespace merl::hostsim::testing
