#pragma once
// One end of a connection on the daemon's port, for tests: it speaks the daemon's framing from
// literal bytes, written here from the layouts (chunk header 01 FE, acknowledgement FE 01, both
// with the block length, the chunk length and two reserved bytes; message header type, 0,
// length; CONFIRM 04 00 00 00; records as DATA of 32,768 and one DONE), so that neither the
// daemon's nor the simulated host's code checks itself. The framing is the same in both
// directions: a test plays the host job against the daemon or the daemon against the host job.
// Every read is bounded; failures are reported through GoogleTest.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/testing/wait_until.h"

namespace merl::testing {

using FrameBytes = std::vector<unsigned char>;

class FramingPeer {
 public:
  static constexpr std::size_t kChunkMax = 32768;

  explicit FramingPeer(int fd) : fd_(fd) {}
  int fd() const { return fd_; }

  void send(const FrameBytes& bytes) const {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Exactly `size` bytes, or what came before the other end closed or the time-out passed.
  FrameBytes receive(std::size_t size, std::chrono::milliseconds timeout = kWaitBound) const {
    FrameBytes bytes(size);
    std::size_t got = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (got < size && std::chrono::steady_clock::now() < deadline) {
      pollfd entry{fd_, POLLIN, 0};
      if (::poll(&entry, 1, 100) != 1) continue;
      const ssize_t n = ::recv(fd_, bytes.data() + got, size - got, 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
  }
  void expect(const FrameBytes& bytes) const { EXPECT_EQ(receive(bytes.size()), bytes); }
  // Bytes that have arrived and wait unread.
  std::size_t pending() const {
    unsigned char buffer[64];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  // True when the other end closes within the time-out with nothing unread before the close;
  // nothing is consumed.
  bool closed(std::chrono::milliseconds timeout = kWaitBound) const {
    pollfd entry{fd_, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(timeout.count())) != 1) return false;
    unsigned char byte;
    return ::recv(fd_, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
  }

  // One block, chunk by chunk, each acknowledged; every chunk header is checked.
  FrameBytes receiveBlock() const {
    FrameBytes block;
    std::size_t total = 1;
    while (block.size() < total) {
      const FrameBytes header = receive(8);
      if (header.size() != 8) {
        ADD_FAILURE() << "no chunk header";
        return block;
      }
      EXPECT_EQ(header[0], 0x01);
      EXPECT_EQ(header[1], 0xFE);
      total = (header[2] << 8) | header[3];
      const std::size_t chunk = (header[4] << 8) | header[5];
      EXPECT_EQ(chunk, std::min(total - block.size(), kChunkMax));
      const FrameBytes data = receive(chunk);
      block.insert(block.end(), data.begin(), data.end());
      send(join({{0xFE, 0x01}, u16(total), u16(chunk), {header[6], header[7]}}));
    }
    return block;
  }
  // One block in chunks of at most 32,768, each acknowledgement checked.
  void sendBlock(const FrameBytes& block) const {
    for (std::size_t offset = 0; offset < block.size(); offset += kChunkMax) {
      const std::size_t chunk = std::min(block.size() - offset, kChunkMax);
      send(join({{0x01, 0xFE},
                 u16(block.size()),
                 u16(chunk),
                 {0, 0},
                 FrameBytes(block.begin() + static_cast<long>(offset),
                            block.begin() + static_cast<long>(offset + chunk))}));
      expect(join({{0xFE, 0x01}, u16(block.size()), u16(chunk), {0, 0}}));
    }
  }
  // A message from the other end, confirmed: its type and data.
  std::pair<int, FrameBytes> receiveMessage() const {
    const FrameBytes block = receiveBlock();
    if (block.size() < 4) return {-1, {}};
    EXPECT_EQ(block[1], 0);
    EXPECT_EQ(static_cast<std::size_t>((block[2] << 8) | block[3]), block.size() - 4);
    sendBlock({0x04, 0x00, 0x00, 0x00});
    return {block[0], FrameBytes(block.begin() + 4, block.end())};
  }
  // A message to the other end, whose CONFIRM is expected (and acknowledged).
  void sendMessage(int type, const FrameBytes& data) const {
    sendBlock(join({{static_cast<unsigned char>(type), 0}, u16(data.size()), data}));
    expect({0x01, 0xFE, 0x00, 0x04, 0x00, 0x04, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00});
    send({0xFE, 0x01, 0x00, 0x04, 0x00, 0x04, 0x00, 0x00});
  }
  // A record: DATA messages until a DONE (types 2 and 3 only).
  FrameBytes receiveRecord() const {
    FrameBytes record;
    for (;;) {
      const auto [type, data] = receiveMessage();
      record.insert(record.end(), data.begin(), data.end());
      if (type == 3) return record;
      if (type != 2) {
        ADD_FAILURE() << "message type " << type << " in a record";
        return record;
      }
    }
  }
  // A record as DATA messages of 32,768 bytes and one DONE with the rest.
  void sendRecord(const FrameBytes& record) const {
    std::size_t offset = 0;
    for (; record.size() - offset > kChunkMax; offset += kChunkMax)
      sendMessage(2, FrameBytes(record.begin() + static_cast<long>(offset),
                                record.begin() + static_cast<long>(offset + kChunkMax)));
    sendMessage(3, FrameBytes(record.begin() + static_cast<long>(offset), record.end()));
  }

 private:
  static FrameBytes u16(std::size_t value) {
    return {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
  }
  static FrameBytes join(std::initializer_list<FrameBytes> parts) {
    FrameBytes all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  }

  int fd_;
};

}  // namespace merl::testing
