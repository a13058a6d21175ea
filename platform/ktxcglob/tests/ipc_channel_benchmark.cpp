// 32,760 bytes each way between two processes: one channel transaction (a None request whose
// reply is the request's bytes), the request library's round trip (a Write-Done and a Read: two
// transactions), and, as the physical anchor, a ping-pong through a Unix-domain socket pair.
// Five rounds of wall time, each running every case (1,000 exchanges) once in turn; the end of
// the output sets the fastest and median of each beside the anchor's:
// build/release/bin/ipc_channel_benchmark.

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ktxcglob/ipc_control_block.h"
#include "platform/testing/child_process.h"
#include "platform/testing/interleaved_runs.h"

namespace {

constexpr int kSize = 32760;

// The server's handler: keeps a written record and hands it back to the next Read.
std::vector<unsigned char> kept;

int echo(IpcChannel*, unsigned char* data, int* length, int* code) {
  switch (*code) {
    case kIpcRequestWriteDone:
      kept.assign(data, data + *length);
      *code = kIpcReplyDone;
      return 1;
    case kIpcRequestRead:
      *length = static_cast<int>(kept.size());
      std::memcpy(data, kept.data(), kept.size());
      *code = kIpcReplyDone;
      return 1;
    case kIpcRequestNone:  // the request's bytes are the reply, in place
      *code = kIpcReplyNone;
      return 1;
    default:
      *code = kIpcReplyShutdown;
      return 1;
  }
}

constexpr int kExchanges = 1000;

bool transfer(int fd, unsigned char* bytes, bool sending) {
  for (int done = 0; done < kSize;) {
    ssize_t n = sending
                    ? ::send(fd, bytes + done, static_cast<std::size_t>(kSize - done), MSG_NOSIGNAL)
                    : ::recv(fd, bytes + done, static_cast<std::size_t>(kSize - done), 0);
    if (n <= 0) return false;
    done += static_cast<int>(n);
  }
  return true;
}

}  // namespace

int main() {
  // The channel's objects go to a directory of the run's own.
  std::string dir = (std::filesystem::temp_directory_path() / "merl-bench-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) return 1;
  ::setenv("MERL_SHM_DIR", dir.c_str(), 1);

  // The anchor's peer, and the channel "BENCH" served, each in a child process of its own.
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 1;
  merl::testing::ChildProcess peer([&] {
    ::close(fds[0]);
    std::vector<unsigned char> buffer(kSize);
    while (transfer(fds[1], buffer.data(), false) && transfer(fds[1], buffer.data(), true)) {
    }
    return 0;
  });
  ::close(fds[1]);
  merl::testing::SignalPipe ready;
  merl::testing::ChildProcess server([&] {
    ::close(fds[0]);
    int error = 0;
    IpcChannel* channel = IpcOpen("BENCH", kIpcServer, &error);
    ready.send();
    if (channel == nullptr) return 1;
    IpcHandlerRecord record{echo};
    int served = IpcServe(channel, &record);
    IpcClose(channel);
    return served;
  });
  ready.receive();
  int error = 0;
  IpcChannel* channel = IpcOpen("BENCH", kIpcClient, &error);
  if (channel == nullptr) return 1;

  std::vector<unsigned char> out(kSize, 0x42), in(kSize);
  merl::testing::InterleavedRuns runs;
  runs.add("Unix socket ping-pong", [&] {
    for (int i = 0; i < kExchanges; ++i)
      if (!transfer(fds[0], out.data(), true) || !transfer(fds[0], in.data(), false)) return false;
    return true;
  });
  runs.add("channel transaction", [&] {
    for (int i = 0; i < kExchanges; ++i) {
      channel->header = {kIpcRequestNone, 0, kSize, 0, 0};
      if (merl::ipc::IpcTransact(channel, out.data(), kSize) != 0 ||
          channel->header.receiveLength != kSize)
        return false;
    }
    return true;
  });
  runs.add("channel round trip", [&] {
    for (int i = 0; i < kExchanges; ++i) {
      int length = kSize, flag = 2, reply = 0;
      if (IpcWrite(channel, out.data(), &length, &flag) != 0) return false;
      length = kSize;
      if (IpcRead(channel, in.data(), &length, &reply) != 0 || length != kSize) return false;
    }
    return true;
  });
  const bool ok = runs.run(5);

  std::printf("\n%d bytes each way, microseconds an exchange:\n", kSize);
  for (const char* name : {"Unix socket ping-pong", "channel transaction", "channel round trip"}) {
    const auto figures = runs.seconds(name);
    std::printf("  %-22s fastest %8.1f, median %8.1f\n", name, figures.fastest * 1e6 / kExchanges,
                figures.median * 1e6 / kExchanges);
  }
  runs.printRatioHeading();
  // A transaction hands the bytes over in a shared mapping with one wake each way: no more copies
  // and wake-ups than the socket's exchange, which copies through the kernel. The request
  // library's round trip is two transactions.
  runs.printRatio("channel transaction", "channel transaction", "Unix socket ping-pong",
                  "at least 1");
  runs.printRatio("channel round trip", "channel round trip", "Unix socket ping-pong",
                  "at least 0.5 (two transactions)");

  IpcShutdown(channel);
  IpcClose(channel);
  server.wait();
  ::close(fds[0]);
  peer.wait();
  std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}
