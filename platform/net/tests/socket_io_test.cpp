#include "platform/net/socket_io.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <future>
#include <vector>

#include "platform/testing/wait_until.h"

namespace {

using merl::net::NetError;
using namespace std::chrono_literals;

// A connected pair on loopback: `client` made with connectTo, `server` taken with acceptOne.
struct LoopbackPair {
  LoopbackPair() {
    EXPECT_EQ(merl::net::listenOn("127.0.0.1", "0", &listener), NetError::kOk);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    EXPECT_EQ(merl::net::connectTo("127.0.0.1", ntohs(address.sin_port), 5000, &client),
              NetError::kOk);
    EXPECT_EQ(merl::net::acceptOne(listener, 5000, &server), NetError::kOk);
  }
  ~LoopbackPair() {
    merl::net::closeSocket(&client);
    merl::net::closeSocket(&server);
    merl::net::closeSocket(&listener);
  }
  int listener = -1;
  int client = -1;
  int server = -1;
};

TEST(SocketIo, WriteToAPeerThatStopsReadingEndsAtItsBound) {
  LoopbackPair pair;
  // Far more than the socket buffers of both ends hold; the peer reads nothing.
  const std::vector<unsigned char> bytes(64 << 20, 0x5A);
  auto written = std::async(std::launch::async, [&] {
    return merl::net::writeAll(pair.client, bytes.data(), bytes.size(), 300);
  });
  if (written.wait_for(merl::testing::kWaitBound) != std::future_status::ready) {
    ADD_FAILURE() << "the write did not end at its bound";
    ::shutdown(pair.client, SHUT_RDWR);  // lets the blocked write return
  }
  EXPECT_EQ(written.get(), NetError::kTimedOut);
}

// A write of more than the socket has room for waits for room and goes on, whole and in order.
TEST(SocketIo, AWriteLargerThanTheSocketsRoomEndsOnceThePeerReadsIt) {
  LoopbackPair pair;
  std::vector<unsigned char> bytes(16 << 20);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
  auto written = std::async(std::launch::async, [&] {
    return merl::net::writeAll(pair.client, bytes.data(), bytes.size(), 5000);
  });
  std::vector<unsigned char> read(bytes.size());
  EXPECT_EQ(merl::net::readExactly(pair.server, read.data(), read.size(), 5000), NetError::kOk);
  EXPECT_EQ(written.get(), NetError::kOk);
  EXPECT_TRUE(read == bytes);
}

TEST(SocketIo, ReadsAndWritesWithinTheirBounds) {
  LoopbackPair pair;
  unsigned char buffer[8] = {};
  std::size_t got = 0;
  EXPECT_EQ(merl::net::readSome(pair.server, buffer, sizeof buffer, 50, &got), NetError::kTimedOut);
  const unsigned char hello[] = {'h', 'e', 'l', 'l', 'o'};
  ASSERT_EQ(merl::net::writeAll(pair.client, hello, sizeof hello, 1000), NetError::kOk);
  ASSERT_EQ(merl::net::readExactly(pair.server, buffer, sizeof hello, 1000), NetError::kOk);
  EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 5),
            std::vector<unsigned char>(hello, hello + 5));
  merl::net::closeSocket(&pair.client);
  EXPECT_EQ(merl::net::readSome(pair.server, buffer, sizeof buffer, 1000, &got),
            NetError::kPeerClosed);
}

// Bounds that are not whole milliseconds away by the time the wait starts: each wait must last
// its whole bound all the same.
TEST(SocketIo, AWaitNeverEndsBeforeItsBound) {
  LoopbackPair pair;
  for (int bound : {1, 2, 5, 20}) {
    for (int i = 0; i < 10; ++i) {
      unsigned char byte = 0;
      std::size_t got = 0;
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(merl::net::readSome(pair.server, &byte, 1, bound, &got), NetError::kTimedOut);
      EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(bound))
          << bound;
    }
  }
}

}  // namespace
