// Drives the request relay of a STRMERL server through a sequence of IPC requests while a host
// job on the other end of a socket pair answers each record it receives with host records taken
// from the input. Every reply must stay within the room the request offered.
//
// Input: u16 big-endian length of the request part, the request part, then the answers.
//   request part  steps of {type, u16 big-endian length, data}: type % 5 picks None, Write,
//                 Write-Done, Read (the length is the room offered) or the end of an exchange
//   answers       records of {u16 big-endian length, bytes}; the length 0xFFFF ends one answer
//                 (the job's empty record); the job closes the connection when they run out

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "daemon/host_server/request_relay.h"
#include "daemon/fuzz/held_texts.h"
#include "daemon/tcp/framing.h"
#include "hostsim/jobs/host_job_connection.h"
#include "platform/ktxcglob/ipc_channel.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kRoomMax = 32760;
constexpr std::uint16_t kEndOfAnswer = 0xFFFF;

std::uint16_t u16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// The answers of the job: each a list of records, the empty record that ends it not included.
std::vector<std::vector<Bytes>> answersOf(std::span<const std::uint8_t> bytes) {
  std::vector<std::vector<Bytes>> answers(1);
  for (std::size_t at = 0; at + 2 <= bytes.size();) {
    const std::uint16_t length = u16(bytes, at);
    at += 2;
    if (length == kEndOfAnswer) {
      answers.emplace_back();
      continue;
    }
    const std::size_t take = std::min<std::size_t>(length, bytes.size() - at);
    answers.back().emplace_back(bytes.begin() + at, bytes.begin() + at + take);
    at += take;
  }
  return answers;
}

// The host job: every record it receives is answered by the next answer and its empty record.
void serveJob(int fd, std::vector<std::vector<Bytes>> answers) {
  merl::hostsim::HostJobConnection job(fd, -1, std::chrono::seconds(2));
  for (const auto& answer : answers) {
    Bytes request;
    if (!job.receiveRecord(request)) return;
    for (const Bytes& record : answer)
      if (!job.sendRecord(record)) return;
    if (!job.sendRecord({})) return;
  }
}

IpcChannel* channel() {
  static IpcChannel* const open = [] {
    int error = 0;
    return IpcOpen(("RLYFZ" + std::to_string(::getpid() % 1000)).c_str(), kIpcServer, &error);
  }();
  return open;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool configured = [] {
    ipSetTimeout(2);  // the job answers at once or closes; a wait ends with it
    merl::daemon::fuzzing::holdDaemonTexts();
    return true;
  }();
  (void)configured;
  if (size < 2 || size > 200000 || channel() == nullptr) return 0;
  const std::span<const std::uint8_t> input(data, size);
  const std::size_t requestPart = std::min<std::size_t>(u16(input, 0), size - 2);
  const auto steps = input.subspan(2, requestPart);

  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  std::thread job(serveJob, pair[1], answersOf(input.subspan(2 + requestPart)));

  auto conv = std::make_unique<IpConv>();
  conv->listenSocket = -1;
  conv->connectionSocket = pair[0];
  conv->skipBusyProbe = 1;
  HostServerRecord record{};
  SrvChannelContext context;
  context.conv = conv.get();
  context.record = &record;
  IpcSetUserData(channel(), &context);

  Bytes buffer(kRoomMax);
  for (std::size_t at = 0; at + 3 <= steps.size();) {
    const int type = steps[at] % 5;
    const std::size_t length = u16(steps, at + 1);
    at += 3;
    if (type == 4) {
      if (!relayEndExchange(conv.get(), context.relay)) break;
      continue;
    }
    static constexpr int kCodes[] = {kIpcRequestNone, kIpcRequestWrite, kIpcRequestWriteDone,
                                     kIpcRequestRead};
    int code = kCodes[type];
    int room = 0;
    if (code == kIpcRequestRead) {
      room = static_cast<int>(std::clamp<std::size_t>(length, 1, kRoomMax));
    } else {
      const std::size_t take = std::min({length, steps.size() - at, kRoomMax});
      std::copy_n(steps.begin() + at, take, buffer.begin());
      at += take;
      room = static_cast<int>(take);
    }
    int answered = room;
    if (!SrvRequestHandler(channel(), buffer.data(), &answered, &code)) __builtin_trap();
    const int limit = code == kIpcReplyNone ? static_cast<int>(kRoomMax) : std::max(room, 0);
    if (answered < 0 || answered > limit) __builtin_trap();
    if (code == kIpcReplyShutdown) break;
  }
  ::shutdown(pair[0], SHUT_RDWR);
  job.join();
  ::close(pair[0]);
  return 0;
}
