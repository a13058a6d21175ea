// A 10 MiB record over loopback between two threads: written with ipPut and read with ipGet, and
// beside it, as the physical anchor, the same bytes moved under the same rule (chunks of 32,768
// with acknowledgements, DATA messages of 32,768 and a DONE, each confirmed) with plain send and
// recv. The ratio of the two is the cost of the framing code itself. Five rounds of wall time,
// each running both once in turn.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "daemon/tcp/framing.h"
#include "platform/testing/interleaved_runs.h"
#include "platform/testing/loopback_pair.h"

namespace {

constexpr std::size_t kRecordSize = 10u << 20;
constexpr std::size_t kPiece = 32768;

using SocketPair = merl::testing::LoopbackPair;

std::unique_ptr<IpConv> conversation(int socket) {
  auto conv = std::make_unique<IpConv>();
  conv->listenSocket = -1;
  conv->connectionSocket = socket;
  conv->skipBusyProbe = 1;
  return conv;
}

// One record written with ipPut on `writer` and read with ipGet on `reader`.
bool framedRecord(IpConv* writer, IpConv* reader, const std::vector<unsigned char>& record) {
  std::vector<unsigned char> buffer(32760);
  std::size_t received = 0;
  bool read = true;
  std::thread reading([&] {
    ipGetPutReset(reader);
    for (int length = 0, flag = kIpMore; flag != kIpLast;) {
      if (!ipGet(reader, buffer.data(), static_cast<int>(buffer.size()), &length, &flag)) {
        read = false;
        return;
      }
      received += static_cast<std::size_t>(length);
    }
  });
  ipGetPutReset(writer);
  bool written = true;
  for (std::size_t offset = 0; written && offset < kRecordSize; offset += kPiece) {
    const bool last = offset + kPiece >= kRecordSize;
    written =
        ipPut(writer, record.data() + offset, static_cast<int>(kPiece), last ? kIpLast : kIpMore);
  }
  reading.join();
  return written && read && received == kRecordSize;
}

// ---- The same rule with plain calls ---------------------------------------------------------

void sendAll(int fd, const unsigned char* data, std::size_t size) {
  for (std::size_t sent = 0; sent < size;) {
    const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) std::abort();
    sent += static_cast<std::size_t>(n);
  }
}

void receiveAll(int fd, unsigned char* data, std::size_t size) {
  for (std::size_t got = 0; got < size;) {
    const ssize_t n = ::recv(fd, data + got, size - got, 0);
    if (n <= 0) std::abort();
    got += static_cast<std::size_t>(n);
  }
}

void put16(unsigned char* p, std::size_t value) {
  p[0] = static_cast<unsigned char>(value >> 8);
  p[1] = static_cast<unsigned char>(value);
}

// One block in chunks, each acknowledged.
void sendBlock(int fd, const unsigned char* block, std::size_t size) {
  for (std::size_t offset = 0; offset < size; offset += kPiece) {
    const std::size_t chunk = std::min(kPiece, size - offset);
    unsigned char header[8] = {0x01, 0xFE, 0, 0, 0, 0, 0, 0};
    put16(header + 2, size);
    put16(header + 4, chunk);
    sendAll(fd, header, sizeof header);
    sendAll(fd, block + offset, chunk);
    unsigned char ack[8];
    receiveAll(fd, ack, sizeof ack);
  }
}

// One block into `block`; its size.
std::size_t receiveBlock(int fd, unsigned char* block) {
  std::size_t got = 0, total = 1;
  while (got < total) {
    unsigned char header[8];
    receiveAll(fd, header, sizeof header);
    total = (std::size_t{header[2]} << 8) | header[3];
    const std::size_t chunk = (std::size_t{header[4]} << 8) | header[5];
    receiveAll(fd, block + got, chunk);
    got += chunk;
    header[0] = 0xFE;
    header[1] = 0x01;
    sendAll(fd, header, sizeof header);
  }
  return got;
}

// The same record under the same rule with plain calls.
bool bareTransfer(const SocketPair& sockets, const std::vector<unsigned char>& record) {
  std::vector<unsigned char> out(4 + kPiece), in(4 + 65535), back(4 + 65535);
  const unsigned char confirm[4] = {4, 0, 0, 0};
  std::size_t received = 0;
  std::thread reading([&] {
    for (bool done = false; !done;) {
      const std::size_t size = receiveBlock(sockets.b, in.data());
      done = in[0] == 3;
      received += size - 4;
      sendBlock(sockets.b, confirm, sizeof confirm);
    }
  });
  for (std::size_t offset = 0; offset < kRecordSize; offset += kPiece) {
    out[0] = offset + kPiece >= kRecordSize ? 3 : 2;
    out[1] = 0;
    put16(out.data() + 2, kPiece);
    std::copy_n(record.data() + offset, kPiece, out.data() + 4);
    sendBlock(sockets.a, out.data(), out.size());
    receiveBlock(sockets.a, back.data());
  }
  reading.join();
  return received == kRecordSize;
}

}  // namespace

int main() {
  const std::vector<unsigned char> record(kRecordSize, 0x5A);
  SocketPair framed, bare;
  auto writer = conversation(framed.a);
  auto reader = conversation(framed.b);
  merl::testing::InterleavedRuns runs;
  runs.add("plain send and recv", [&] { return bareTransfer(bare, record); });
  runs.add("ipPut and ipGet", [&] { return framedRecord(writer.get(), reader.get(), record); });
  const bool ok = runs.run(5);
  runs.printRates("10 MiB record, wall time", static_cast<double>(kRecordSize));
  runs.printRatioHeading();
  runs.printRatio("ipPut and ipGet", "ipPut and ipGet", "plain send and recv",
                  "at least 0.8 (its time at most 1.25 times the plain calls')");
  return ok ? 0 : 1;
}
