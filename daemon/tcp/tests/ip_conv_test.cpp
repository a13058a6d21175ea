#include "daemon/tcp/ip_conv.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "daemon/diagnostics/ip_error.h"
#include "daemon/testing/daemon_output.h"
#include "daemon/testing/loopback_client.h"
#include "platform/net/winsock_error.h"

namespace {

using merl::daemon::testing::boundPort;
using merl::daemon::testing::CapturedOutput;
using merl::daemon::testing::connectLoopback;

class IpConvTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ipSetUseDns(0);
    merl::daemon::setReverseResolver(nullptr);
    if (client_ >= 0) ::close(client_);
    if (listener_) {
      ipServerEndClient(listener_);
      ipServerEnd(listener_);
    }
  }

  // A listener on a free port with one accepted connection from loopback.
  void acceptOne() {
    int errorClass = -1, errorCode = -1;
    listener_ = ipServerInit(0, &errorClass, &errorCode);
    ASSERT_NE(listener_, nullptr);
    EXPECT_EQ(errorClass, 0);
    EXPECT_EQ(errorCode, 0);
    client_ = connectLoopback(boundPort(listener_->listenSocket));
    ASSERT_GE(client_, 0);
    ASSERT_EQ(ipServerAcceptConnect(listener_), 1);
  }

  IpConv* listener_ = nullptr;
  int client_ = -1;
};

TEST_F(IpConvTest, PortInUseIsReportedAs10048) {
  CapturedOutput output;
  int errorClass = 0, errorCode = 0;
  IpConv* first = ipServerInit(0, &errorClass, &errorCode);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ipServerInit(boundPort(first->listenSocket), &errorClass, &errorCode), nullptr);
  EXPECT_EQ(errorClass, kErrTcpIp);
  EXPECT_EQ(errorCode, 10048);
  EXPECT_EQ(output.reports(),
            std::vector<std::string>{"Error: Port address already in use\nThe error name is "
                                     "ERR_TCPIP (10048), function name is ipServerInit-bind.\n"});
  ipServerEnd(first);
}

TEST_F(IpConvTest, SocketsLingerSendAtOnceAndCloseOnExec) {
  acceptOne();
  for (int fd : {listener_->listenSocket, listener_->connectionSocket}) {
    SCOPED_TRACE(fd);
    linger lingerOption{};
    socklen_t length = sizeof lingerOption;
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_LINGER, &lingerOption, &length), 0);
    EXPECT_EQ(lingerOption.l_onoff, 1);
    EXPECT_EQ(lingerOption.l_linger, 60);
    int noDelay = 0;
    length = sizeof noDelay;
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
    EXPECT_NE(noDelay, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  }
}

// The "socket:[inode]" link of a descriptor as /proc shows it.
std::string socketLink(int fd) {
  struct stat status {};
  EXPECT_EQ(::fstat(fd, &status), 0);
  return "socket:[" + std::to_string(status.st_ino) + "]";
}

TEST_F(IpConvTest, NoSocketReachesAStartedProgram) {
  acceptOne();
  FILE* child = ::popen("ls -l /proc/$$/fd", "r");
  ASSERT_NE(child, nullptr);
  std::string listing;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, child)) listing += buffer;
  ASSERT_EQ(::pclose(child), 0);
  EXPECT_NE(listing.find("->"), std::string::npos) << "the listing shows links";
  EXPECT_EQ(listing.find(socketLink(listener_->listenSocket)), std::string::npos) << listing;
  EXPECT_EQ(listing.find(socketLink(listener_->connectionSocket)), std::string::npos) << listing;
}

TEST_F(IpConvTest, WithoutDnsThePeerIsNamedByItsAddress) {
  acceptOne();
  EXPECT_STREQ(listener_->name, "127.0.0.1");
  EXPECT_STREQ(listener_->address, "127.0.0.1");
  char name[kConvNameSize], address[kConvAddressSize];
  EXPECT_EQ(ipGetConvName(listener_, name, address), 1);
  EXPECT_STREQ(name, "127.0.0.1");
  EXPECT_STREQ(address, "127.0.0.1");
}

TEST_F(IpConvTest, WithDnsThePeerIsNamedByReverseLookUpAndReportedInUpperCase) {
  ipSetUseDns(1);
  acceptOne();
  EXPECT_STREQ(listener_->name, "localhost") << "the handle keeps the name as found";
  char name[kConvNameSize], address[kConvAddressSize];
  EXPECT_EQ(ipGetConvName(listener_, name, address), 1);
  EXPECT_STREQ(name, "LOCALHOST");
  EXPECT_STREQ(address, "127.0.0.1");
}

TEST_F(IpConvTest, PeerWithoutReverseEntryIsNoNameAfterTwoReports) {
  ipSetUseDns(1);
  std::vector<std::string> asked;
  merl::daemon::setReverseResolver([&asked](const sockaddr_in& peer, std::string&) {
    char text[INET_ADDRSTRLEN];
    asked.emplace_back(::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text));
    return EAI_NONAME;
  });
  CapturedOutput output;
  acceptOne();
  EXPECT_EQ(asked, std::vector<std::string>{"127.0.0.1"});
  EXPECT_STREQ(listener_->name, "*NONAME");
  EXPECT_STREQ(listener_->address, "127.0.0.1");
  EXPECT_EQ(output.reports(),
            (std::vector<std::string>{"Error: Unknown error\nThe error name is ERR_TCPIP (11001), "
                                      "function name is ipIPAddrName-ghbya.\n",
                                      "Error: Remote location '*IPADDRESS' not found.\n"}));
}

TEST_F(IpConvTest, CopyCarriesTheConnectionAndFreeingItClosesNothing) {
  acceptOne();
  listener_->recordBuffer[100] = 0x5A;
  listener_->bufferedCount = 101;
  int errorClass = -1, errorCode = -1;
  IpConv* copy = ipDupIpConv(listener_, &errorClass, &errorCode);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(errorClass, 0);
  EXPECT_EQ(errorCode, 0);
  EXPECT_EQ(copy->connectionSocket, listener_->connectionSocket);
  EXPECT_EQ(copy->listenSocket, listener_->listenSocket);
  EXPECT_STREQ(copy->name, listener_->name);
  EXPECT_EQ(copy->recordBuffer[100], 0x5A);
  EXPECT_EQ(copy->bufferedCount, 101u);
  EXPECT_EQ(ipFreeIpConv(copy), 1);

  // The connection still works, until the listener ends it.
  ASSERT_EQ(::send(listener_->connectionSocket, "x", 1, MSG_NOSIGNAL), 1);
  char byte = 0;
  ASSERT_EQ(::recv(client_, &byte, 1, 0), 1);
  listener_->errorClass = kErrTcpOther;
  ipServerEndClient(listener_);
  EXPECT_EQ(listener_->errorClass, 0);
  EXPECT_EQ(::recv(client_, &byte, 1, 0), 0) << "the client sees the close";
}

TEST_F(IpConvTest, NullHandlesAreReportedAndHarmless) {
  CapturedOutput output(kTraceLevelL);
  int errorClass = 0, errorCode = 0;
  EXPECT_EQ(ipDupIpConv(nullptr, &errorClass, &errorCode), nullptr);
  EXPECT_EQ(errorClass, kErrSystem);
  EXPECT_EQ(errorCode, kErrNullHandle);
  EXPECT_EQ(output.reports(),
            std::vector<std::string>{"Error: Handle to duplicate is NULL.\nThe error name is "
                                     "ERR_SYSTEM, function name is ipDupConv.\n"});
  EXPECT_EQ(ipFreeIpConv(nullptr), 0);
  EXPECT_EQ(output.traceTexts("ipFreeIpConv"), std::vector<std::string>{"Handle to free is NULL."});
  char name[kConvNameSize], address[kConvAddressSize];
  EXPECT_EQ(ipGetConvName(nullptr, name, address), 0);
  EXPECT_STREQ(name, "UNKNOWN");
  EXPECT_STREQ(address, "0.0.0.0");
  errorClass = errorCode = 7;
  ipGetConvError(nullptr, &errorClass, &errorCode);
  EXPECT_EQ(errorClass, 0);
  EXPECT_EQ(errorCode, 0);
}

TEST(IpError, SocketErrorsHaveTheirWindowsNumbersAndTexts) {
  const struct {
    int errnoValue;
    int code;
    const char* text;
  } cases[] = {
      {EINTR, 10004, "Interrupted system call"},
      {EAGAIN, 10035, "Operation would block"},
      {EADDRINUSE, 10048, "Port address already in use"},
      {EADDRNOTAVAIL, 10049, "Can't assign requested address"},
      {ECONNRESET, 10054, "Connection reset by peer"},
      {EPIPE, 10058, "Can't send after socket shutdown"},
      {ETOOMANYREFS, 10059, "Too many references: can't splice"},
      {ECONNREFUSED, 10061, "Connection refused"},
      {ENOTEMPTY, 10066, "Directory not empty"},
      {ENOENT, ENOENT, "Unknown error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(merl::daemon::recordSocketError(c.errnoValue), c.code);
    std::string text = "old";
    int code = 0;
    ipGetTcpError(text, code);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(text, c.text);
  }
  merl::daemon::setLastSocketError(merl::net::winsockResolverError(EAI_NONAME));
  std::string text;
  int code = 0;
  ipGetTcpError(text, code);
  EXPECT_EQ(code, 11001);
  EXPECT_EQ(text, "Unknown error");
}

TEST(IpError, ReportsByClass) {
  CapturedOutput output;
  merl::daemon::recordSocketError(ECONNRESET);
  EXPECT_EQ(ipLogError(kErrTcpIp, "label", "ignored"), 10054);
  EXPECT_EQ(ipLogError(kErrTcpOther, "recv", nullptr), 0);
  EXPECT_EQ(ipLogError(kErrSystem, "malloc", "%s%n"), 0);
  EXPECT_EQ(ipLogError(kErrNoHost, "look-up", "*IPADDRESS"), 0);
  EXPECT_EQ(ipLogError(7, "other", "text"), 0);
  EXPECT_EQ(output.reports(),
            (std::vector<std::string>{
                "Error: Connection reset by peer\nThe error name is ERR_TCPIP (10054), function "
                "name is label.\n",
                "Error: ???\nThe error name is ERR_TCPOTHER, function name is recv.\n",
                "Error: %s%n\nThe error name is ERR_SYSTEM, function name is malloc.\n",
                "Error: Remote location '*IPADDRESS' not found.\n"}));
}

TEST(IpInit, RepeatedStartAndCleanupOnlyTrace) {
  CapturedOutput output(kTraceLevelL);
  ipCleanup();
  ipInit();
  ipInit();
  ipCleanup();
  ipCleanup();
  EXPECT_EQ(output.traceTexts("ipInit"),
            (std::vector<std::string>{"Done.", "Initialization already done."}));
  EXPECT_EQ(output.traceTexts("ipCleanup"),
            (std::vector<std::string>{"Nothing to cleanup.", "Done.", "Nothing to cleanup."}));
}

}  // namespace
