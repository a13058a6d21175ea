#include "hostsim/jobs/host_job_connection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/base/byte_order.h"
#include "platform/net/socket_io.h"

namespace merl::hostsim {
namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kBlockMax = 65535;
constexpr std::size_t kMessageHeaderSize = 4;
void putHeader(std::uint8_t* p, std::uint8_t first, std::uint8_t second, std::size_t total,
               std::size_t count, std::uint8_t reserved0, std::uint8_t reserved1) {
  p[0] = first;
  p[1] = second;
  putU16BE(p + 2, static_cast<std::uint16_t>(total));
  putU16BE(p + 4, static_cast<std::uint16_t>(count));
  p[6] = reserved0;
  p[7] = reserved1;
}

std::string hexByte(std::uint8_t b) {
  static const char kDigits[] = "0123456789ABCDEF";
  return {kDigits[b >> 4], kDigits[b & 15]};
}

}  // namespace

std::unique_ptr<HostJobConnection> HostJobConnection::connect(const std::string& address,
                                                              std::uint16_t port,
                                                              std::chrono::milliseconds wait,
                                                              int stopFd, std::string& error) {
  int fd = -1;
  const auto result = net::connectTo(address, port, static_cast<int>(wait.count()), &fd);
  if (result != net::NetError::kOk) {
    error = "cannot connect to " + address + ":" + std::to_string(port);
    return nullptr;
  }
  return std::make_unique<HostJobConnection>(fd, stopFd, wait);
}

HostJobConnection::HostJobConnection(int fd, int stopFd, std::chrono::milliseconds wait)
    : fd_(fd), connection_(fd, stopFd), wait_(wait) {
  // Every chunk and message is answered, and some writes follow one another without a read
  // between (an acknowledgement, then a CONFIRM): held back for coalescing, the second would
  // wait for the peer's delayed acknowledgement on every record. Not a TCP socket: no matter.
  const int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

HostJobConnection::~HostJobConnection() { ::close(fd_); }

bool HostJobConnection::fail(std::string text, bool malformed) {
  error_ = std::move(text);
  malformed_ = malformed;
  return false;
}

bool HostJobConnection::flushHeld() {
  if (held_.empty()) return true;
  const bool sent = connection_.writeAll(held_, wait_);
  held_.clear();
  return sent || fail("cannot send an acknowledgement");
}

bool HostJobConnection::read(std::uint8_t* out, std::size_t n, const char* what) {
  if (!flushHeld()) return false;
  if (connection_.readExact(out, n, wait_)) return true;
  return fail(std::string("no ") + what + ": the daemon closed, went silent or the host stopped");
}

bool HostJobConnection::write(std::span<const std::uint8_t> bytes, const char* what) {
  std::vector<std::uint8_t> joined;
  if (!held_.empty()) {
    joined = std::exchange(held_, {});
    joined.insert(joined.end(), bytes.begin(), bytes.end());
    bytes = joined;
  }
  if (connection_.writeAll(bytes, wait_)) return true;
  return fail(std::string("cannot send ") + what);
}

bool HostJobConnection::sendBlock(std::span<const std::uint8_t> block) {
  if (block.empty() || block.size() > kBlockMax)
    return fail("block of " + std::to_string(block.size()) + " bytes");
  if (std::exchange(fault_, LinkFault::kNone) == LinkFault::kOversizedChunk) {
    // A chunk one byte over the limit, its block padded to it.
    constexpr std::size_t kOversized = kJobChunkMax + 1;
    std::vector<std::uint8_t> bytes(kHeaderSize + kOversized, 0);
    putHeader(bytes.data(), 0x01, 0xFE, kOversized, kOversized, 0, 0);
    std::copy(block.begin(), block.begin() + static_cast<long>(std::min(block.size(), kOversized)),
              bytes.begin() + kHeaderSize);
    if (!write(bytes, "an oversized chunk")) return false;
    std::uint8_t ack[kHeaderSize];
    if (!read(ack, sizeof ack, "acknowledgement of the oversized chunk")) return false;
    return fail("the daemon acknowledged an oversized chunk", true);
  }
  std::vector<std::uint8_t> chunk;
  for (std::size_t offset = 0; offset < block.size();) {
    const std::size_t length = std::min(block.size() - offset, kJobChunkMax);
    chunk.resize(kHeaderSize);
    putHeader(chunk.data(), 0x01, 0xFE, block.size(), length, 0, 0);
    chunk.insert(chunk.end(), block.begin() + static_cast<long>(offset),
                 block.begin() + static_cast<long>(offset + length));
    if (!write(chunk, "a chunk")) return false;
    std::uint8_t ack[kHeaderSize];
    if (!read(ack, sizeof ack, "acknowledgement")) return false;
    if (ack[0] != 0xFE || ack[1] != 0x01)
      return fail("acknowledgement starts " + hexByte(ack[0]) + " " + hexByte(ack[1]), true);
    if (getU16BE(ack + 2) != block.size() || getU16BE(ack + 4) != length || ack[6] != 0 ||
        ack[7] != 0)
      return fail(
          "acknowledgement does not match its chunk of " + std::to_string(length) + " bytes", true);
    offset += length;
  }
  return true;
}

bool HostJobConnection::receiveBlock(std::vector<std::uint8_t>& block, bool holdAck) {
  block.clear();
  return appendBlock(block, holdAck);
}

bool HostJobConnection::appendBlock(std::vector<std::uint8_t>& out, bool holdAck) {
  const std::size_t start = out.size();
  std::size_t total = 0;
  do {
    std::uint8_t header[kHeaderSize];
    if (!read(header, sizeof header, "chunk header")) return false;
    if (header[0] != 0x01 || header[1] != 0xFE)
      return fail("chunk header starts " + hexByte(header[0]) + " " + hexByte(header[1]), true);
    const std::size_t announced = getU16BE(header + 2);
    const std::size_t length = getU16BE(header + 4);
    const std::size_t got = out.size() - start;
    if (got == 0) total = announced;
    if (announced != total || length == 0 || length > kJobChunkMax || got + length > total)
      return fail("chunk of " + std::to_string(length) + " bytes in a block of " +
                      std::to_string(announced),
                  true);
    out.resize(start + got + length);
    if (!read(out.data() + start + got, length, "chunk data")) return false;

    switch (std::exchange(fault_, LinkFault::kNone)) {
      case LinkFault::kWithholdAck:
        waitForClose();
        return fail("acknowledgement withheld (fault)");
      case LinkFault::kWrongAck: {
        std::uint8_t wrong[kHeaderSize];
        putHeader(wrong, 0x01, 0xFE, total, length, header[6], header[7]);
        if (!write(wrong, "a wrong acknowledgement")) return false;
        break;
      }
      default: {
        std::uint8_t ack[kHeaderSize];
        putHeader(ack, 0xFE, 0x01, total, length, header[6], header[7]);
        if (holdAck)
          held_.insert(held_.end(), std::begin(ack), std::end(ack));
        else if (!write(ack, "an acknowledgement"))
          return false;
      }
    }
  } while (out.size() - start < total);
  return true;
}

bool HostJobConnection::sendMessage(std::uint8_t type, std::span<const std::uint8_t> data) {
  if (data.size() > kBlockMax - kMessageHeaderSize)
    return fail("message of " + std::to_string(data.size()) + " bytes");
  std::vector<std::uint8_t> block(kMessageHeaderSize);
  block[0] = type;
  putU16BE(block.data() + 2, static_cast<std::uint16_t>(data.size()));
  block.insert(block.end(), data.begin(), data.end());
  if (!sendBlock(block)) return false;
  std::vector<std::uint8_t> confirm;
  if (!receiveBlock(confirm)) return false;
  const std::uint8_t expected[] = {kJobMsgConfirm, 0, 0, 0};
  if (!std::equal(confirm.begin(), confirm.end(), std::begin(expected), std::end(expected)))
    return fail("a message of type " + std::to_string(confirm.empty() ? -1 : confirm[0]) +
                    " where its CONFIRM was due",
                true);
  return true;
}

bool HostJobConnection::receiveMessage(std::uint8_t& type, std::vector<std::uint8_t>& data) {
  data.clear();
  return appendMessage(type, data);
}

bool HostJobConnection::appendMessage(std::uint8_t& type, std::vector<std::uint8_t>& out) {
  // The blocks go straight behind what `out` holds; the message header is taken out at the end.
  // Each acknowledgement waits for what this end sends next: the next block's wait sends it
  // alone, the CONFIRM takes the last one along.
  const std::size_t start = out.size();
  while (out.size() - start < kMessageHeaderSize)
    if (!appendBlock(out, true)) return false;
  const std::uint8_t* header = out.data() + start;
  type = header[0];
  const std::size_t length = getU16BE(header + 2);
  // The chunks of a message that is refused are acknowledged all the same, as they came whole.
  if ((type != kJobMsgData && type != kJobMsgDone) || header[1] != 0) {
    const std::string text = "message type " + std::to_string(type) + " " +
                             std::to_string(header[1]) + " where DATA or DONE was due";
    flushHeld();
    return fail(text, true);
  }
  // The header and the data may come as blocks of their own.
  while (out.size() - start < kMessageHeaderSize + length)
    if (!appendBlock(out, true)) return false;
  if (const std::size_t carried = out.size() - start - kMessageHeaderSize; carried != length) {
    flushHeld();
    return fail("message announces " + std::to_string(length) + " bytes and carries " +
                    std::to_string(carried),
                true);
  }
  out.erase(out.begin() + static_cast<long>(start),
            out.begin() + static_cast<long>(start + kMessageHeaderSize));
  const std::uint8_t confirm[] = {kJobMsgConfirm, 0, 0, 0};
  return sendBlock(confirm);
}

bool HostJobConnection::sendRecord(std::span<const std::uint8_t> record) {
  while (record.size() > kJobChunkMax) {
    if (!sendMessage(kJobMsgData, record.first(kJobChunkMax))) return false;
    record = record.subspan(kJobChunkMax);
  }
  return sendMessage(kJobMsgDone, record);
}

bool HostJobConnection::receiveRecord(std::vector<std::uint8_t>& record) {
  record.clear();
  // A message adds at most 65,531 bytes: the record stops within that of the bound.
  for (std::uint8_t type = 0; type != kJobMsgDone;) {
    if (record.size() > kJobRecordMax)
      return fail("record beyond " + std::to_string(kJobRecordMax) + " bytes", true);
    if (!appendMessage(type, record)) return false;
  }
  return true;
}

bool HostJobConnection::waitForClose() {
  flushHeld();
  std::uint8_t byte;
  while (connection_.readExact(&byte, 1, wait_)) {
  }
  // readExact also ends on the wait or the host's stop: only a readable end-of-file is a close.
  char probe;
  return ::recv(fd_, &probe, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
}

}  // namespace merl::hostsim
