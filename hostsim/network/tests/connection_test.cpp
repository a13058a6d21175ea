#include "hostsim/network/connection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A connection over a socket pair whose peer sends nothing, and a stop pipe nobody writes.
struct IdleConnection {
  IdleConnection() {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    EXPECT_EQ(::pipe2(stop, O_CLOEXEC), 0);
  }
  ~IdleConnection() {
    for (int fd : {sockets[0], sockets[1], stop[0], stop[1]}) ::close(fd);
  }
  merl::hostsim::Connection connection() const { return {sockets[0], stop[0]}; }
  int sockets[2] = {-1, -1};
  int stop[2] = {-1, -1};
};

// Bounds that are not whole milliseconds away by the time the wait starts: each wait must last
// its whole bound all the same.
TEST(Connection, WaitsNeverEndBeforeTheirBound) {
  IdleConnection idle;
  auto connection = idle.connection();
  for (auto bound : {1ms, 2ms, 5ms, 20ms}) {
    for (int i = 0; i < 10; ++i) {
      auto start = Clock::now();
      EXPECT_FALSE(connection.stopWithin(bound));
      EXPECT_GE(Clock::now() - start, bound) << "stopWithin " << bound.count();

      std::uint8_t byte = 0;
      start = Clock::now();
      EXPECT_FALSE(connection.readExact(&byte, 1, bound));
      EXPECT_GE(Clock::now() - start, bound) << "readExact " << bound.count();
    }
  }
}

}  // namespace
