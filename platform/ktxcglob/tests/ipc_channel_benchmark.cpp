// 32,760 bytes each way between two processes: one channel transaction (a None request whose
// reply is the request's bytes), the request library's round trip (a Write-Done and a Read: two
// transactions), and, as the anchor, a ping-pong through a Unix-domain socket pair. Each runs five
// times; the end of the output sets the minimum and median of each beside the anchor's:
// build/release/bin/ipc_channel_benchmark.

#include <benchmark/benchmark.h>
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
#include "platform/testing/repetition_reporter.h"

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

// Serves the channel "BENCH" in a child process for the benchmark `run` gets the client end of.
template <class Run>
void withChannel(benchmark::State& state, Run run) {
  merl::testing::SignalPipe ready;
  merl::testing::ChildProcess server([&] {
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
  if (channel == nullptr) {
    state.SkipWithError("cannot open the channel");
    return;
  }
  run(channel);
  IpcShutdown(channel);
  IpcClose(channel);
  server.wait();
  state.SetBytesProcessed(state.iterations() * 2 * kSize);
}

void IpcChannelTransaction(benchmark::State& state) {
  std::vector<unsigned char> buffer(kSize, 0x42);
  withChannel(state, [&](IpcChannel* channel) {
    for (auto _ : state) {
      channel->header = {kIpcRequestNone, 0, kSize, 0, 0};
      if (merl::ipc::IpcTransact(channel, buffer.data(), kSize) != 0 ||
          channel->header.receiveLength != kSize)
        state.SkipWithError("transaction failed");
    }
  });
}
BENCHMARK(IpcChannelTransaction)->UseRealTime()->Repetitions(5);

void IpcChannelRoundTrip(benchmark::State& state) {
  std::vector<unsigned char> out(kSize, 0x42), in(kSize);
  withChannel(state, [&](IpcChannel* channel) {
    for (auto _ : state) {
      int length = kSize, flag = 2, reply = 0;
      if (IpcWrite(channel, out.data(), &length, &flag) != 0) state.SkipWithError("write failed");
      length = kSize;
      if (IpcRead(channel, in.data(), &length, &reply) != 0 || length != kSize)
        state.SkipWithError("read failed");
    }
  });
}
BENCHMARK(IpcChannelRoundTrip)->UseRealTime()->Repetitions(5);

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

void UnixSocketRoundTrip(benchmark::State& state) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    state.SkipWithError("no socket pair");
    return;
  }
  merl::testing::ChildProcess peer([&] {
    ::close(fds[0]);
    std::vector<unsigned char> buffer(kSize);
    while (transfer(fds[1], buffer.data(), false) && transfer(fds[1], buffer.data(), true)) {
    }
    return 0;
  });
  ::close(fds[1]);
  std::vector<unsigned char> out(kSize, 0x42), in(kSize);
  for (auto _ : state) {
    if (!transfer(fds[0], out.data(), true) || !transfer(fds[0], in.data(), false))
      state.SkipWithError("socket failed");
  }
  ::close(fds[0]);
  peer.wait();
  state.SetBytesProcessed(state.iterations() * 2 * kSize);
}
BENCHMARK(UnixSocketRoundTrip)->UseRealTime()->Repetitions(5);

// The channel's figures beside the anchor's, in microseconds.
void printAnchored(merl::testing::RepetitionReporter& reporter) {
  const auto [anchorMin, anchorMedian] = reporter.minMedian("UnixSocketRoundTrip");
  std::printf("\n%d bytes each way; anchor: Unix-socket ping-pong min %.1f us, median %.1f us\n",
              kSize, anchorMin * 1e6, anchorMedian * 1e6);
  for (const char* name : {"IpcChannelTransaction", "IpcChannelRoundTrip"}) {
    const auto [min, median] = reporter.minMedian(name);
    std::printf("  %-22s min %.1f us (%.2fx), median %.1f us (%.2fx)\n", name, min * 1e6,
                min / anchorMin, median * 1e6, median / anchorMedian);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The channel's objects go to a directory of the run's own.
  std::string dir = (std::filesystem::temp_directory_path() / "merl-bench-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) return 1;
  ::setenv("MERL_SHM_DIR", dir.c_str(), 1);
  benchmark::Initialize(&argc, argv);
  merl::testing::RepetitionReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printAnchored(reporter);
  benchmark::Shutdown();
  std::filesystem::remove_all(dir);
  return 0;
}
