#pragma once
// The framing of the daemon's host-job connection with plain blocking send and recv, for the
// physical anchors of the benchmarks: a block goes in chunks of at most 32,768 bytes, each
// acknowledged before the next goes; a message (DATA or DONE, or a CONFIRM) is one block, and
// every message but a CONFIRM is answered by a CONFIRM; a record is DATA messages of 32,768 bytes
// and a DONE with the rest. The same exchanges as the real connection, none of its checks.

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/testing/loopback_pair.h"

namespace merl::testing::plain_framing {

inline constexpr std::size_t kPiece = 32768;
inline constexpr std::size_t kHeader = 8;
inline constexpr std::size_t kBlockMax = 65535;
inline constexpr unsigned char kData = 2, kDone = 3, kConfirm = 4;

inline void put16(unsigned char* p, std::size_t value) {
  p[0] = static_cast<unsigned char>(value >> 8);
  p[1] = static_cast<unsigned char>(value);
}

inline std::size_t get16(const unsigned char* p) { return (std::size_t{p[0]} << 8) | p[1]; }

// One end of a connection. A peer that stops answering for a minute fails the wait rather than
// holding it.
class PlainFramedEnd {
 public:
  explicit PlainFramedEnd(int fd) : fd_(fd), out_(4 + kPiece), in_(kBlockMax) {
    const timeval bound{60, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  }

  // A record as DATA messages and a DONE, each waiting for its CONFIRM.
  bool sendRecord(std::span<const std::uint8_t> record) {
    const unsigned char* data = record.data();
    const std::size_t size = record.size();
    for (std::size_t offset = 0;;) {
      const bool last = size - offset <= kPiece;
      const std::size_t length = last ? size - offset : kPiece;
      out_[0] = last ? kDone : kData;
      out_[1] = 0;
      put16(out_.data() + 2, length);
      std::copy_n(data + offset, length, out_.data() + 4);
      if (!sendBlock(out_.data(), 4 + length) || receiveBlock() != 4 || in_[0] != kConfirm)
        return false;
      if (last) return true;
      offset += length;
    }
  }

  // A record's messages, each confirmed; the record's size, or -1 when it failed.
  long receiveRecord() {
    const unsigned char confirm[4] = {kConfirm, 0, 0, 0};
    long size = 0;
    for (unsigned char type = kData; type != kDone;) {
      const std::size_t got = receiveBlock();
      if (got < 4 || !sendBlock(confirm, sizeof confirm)) return -1;
      type = in_[0];
      size += static_cast<long>(got - 4);
    }
    return size;
  }

 private:
  // One block in chunks, each acknowledged.
  bool sendBlock(const unsigned char* block, std::size_t size) {
    for (std::size_t offset = 0; offset < size; offset += kPiece) {
      const std::size_t chunk = std::min(kPiece, size - offset);
      unsigned char header[kHeader] = {0x01, 0xFE, 0, 0, 0, 0, 0, 0};
      put16(header + 2, size);
      put16(header + 4, chunk);
      unsigned char ack[kHeader];
      if (!blockingTransfer(fd_, header, sizeof header, true) ||
          !blockingTransfer(fd_, const_cast<unsigned char*>(block + offset), chunk, true) ||
          !blockingTransfer(fd_, ack, sizeof ack, false))
        return false;
    }
    return true;
  }

  // One block into in_, each chunk acknowledged; its size, 0 when it failed.
  std::size_t receiveBlock() {
    std::size_t got = 0, total = 1;
    while (got < total) {
      unsigned char header[kHeader];
      if (!blockingTransfer(fd_, header, sizeof header, false)) return 0;
      total = get16(header + 2);
      const std::size_t chunk = get16(header + 4);
      if (chunk == 0 || got + chunk > total ||
          !blockingTransfer(fd_, in_.data() + got, chunk, false))
        return 0;
      got += chunk;
      header[0] = 0xFE;
      header[1] = 0x01;
      if (!blockingTransfer(fd_, header, sizeof header, true)) return 0;
    }
    return got;
  }

  int fd_;
  std::vector<unsigned char> out_, in_;
};

}  // namespace merl::testing::plain_framing
