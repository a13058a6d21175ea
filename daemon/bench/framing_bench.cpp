// A 10 MiB record over loopback between two threads: written with ipPut and read with ipGet, and
// beside it the same bytes moved under the same rule (chunks of 32,768 with acknowledgements,
// DATA messages of 32,768 and a DONE, each confirmed) with plain send and recv. The ratio of the
// two is the cost of the framing code itself.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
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

void BM_FramedRecord(benchmark::State& state) {
  SocketPair sockets;
  auto writer = conversation(sockets.a);
  auto reader = conversation(sockets.b);
  const std::vector<unsigned char> record(kRecordSize, 0x5A);
  std::vector<unsigned char> buffer(32760);
  for (auto _ : state) {
    std::size_t received = 0;
    std::thread reading([&] {
      ipGetPutReset(reader.get());
      for (int length = 0, flag = kIpMore; flag != kIpLast;) {
        if (!ipGet(reader.get(), buffer.data(), static_cast<int>(buffer.size()), &length, &flag))
          std::abort();
        received += static_cast<std::size_t>(length);
      }
    });
    ipGetPutReset(writer.get());
    for (std::size_t offset = 0; offset < kRecordSize; offset += kPiece) {
      const bool last = offset + kPiece >= kRecordSize;
      if (!ipPut(writer.get(), record.data() + offset, static_cast<int>(kPiece),
                 last ? kIpLast : kIpMore))
        std::abort();
    }
    reading.join();
    if (received != kRecordSize) std::abort();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRecordSize));
}
BENCHMARK(BM_FramedRecord)->Unit(benchmark::kMillisecond)->UseRealTime();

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

void BM_BareTransfer(benchmark::State& state) {
  SocketPair sockets;
  const std::vector<unsigned char> record(kRecordSize, 0x5A);
  std::vector<unsigned char> out(4 + kPiece), in(4 + 65535);
  const unsigned char confirm[4] = {4, 0, 0, 0};
  for (auto _ : state) {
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
      receiveBlock(sockets.a, in.data());
    }
    reading.join();
    if (received != kRecordSize) std::abort();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRecordSize));
}
BENCHMARK(BM_BareTransfer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
