// A host command's round trip through the run-time library's export WVCC_Run_Host_Cmd
// (conversion, request, reply, messages) against the in-process simulated host, beside a bare
// loopback request and reply of the same sizes with plain blocking send and recv calls: the
// difference is what the library and the simulated host add to the socket round trip.

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "hostsim/host/host_sim.h"
#include "platform/base/byte_order.h"
#include "platform/net/hosts_file.h"
#include "platform/net/socket_io.h"
#include "platform/testing/loopback_pair.h"
#include "platform/testing/run_home.h"
#include "runtime/datastream/hostserver/host_message_area.h"
#include "runtime/host/api/host_command_exports.h"
#include "runtime/host/api/host_server_exports.h"
#include "runtime/host/api/network_exports.h"

namespace {

using merl::testing::blockingTransfer;

constexpr const char* kCommand = "CHGJOB INQMSGRPY(*DFT)";
// The run-command request carries the text behind 27 bytes; a reply without messages is 24.
const std::size_t kRequestSize = 27 + std::strlen(kCommand);
constexpr std::size_t kReplySize = 24;
constexpr int kWaitMs = 10000;

// The run-time's files and named objects go to a scratch directory, never the user's own.
void useScratchHome() {
  static const merl::testing::RunHome home("merl-bench");
}

void BM_HostCommandThroughTheLibrary(benchmark::State& state) {
  useScratchHome();
  merl::hostsim::HostSimOptions options;
  options.users = {{"BENCH", "BENCHPW"}};
  auto host = merl::hostsim::HostSim::startOnFreeOffset(options);
  static int systems = 0;
  const std::string system = "BENCH" + std::to_string(++systems);
  WVCC_Set_Network_Type(system.c_str(), "*TCP");
  merl::net::writeHostsEntry(system, "127.0.0.1", host->portOffset());
  WVCC_Set_UserID_and_Password(system.c_str(), "BENCH", "BENCHPW");
  HostMessageAreaBuffer area(200);
  // The sign-on happens here, outside the measured loop.
  if (WVCC_Run_Host_Cmd(system.c_str(), kCommand, area.area()) != 0) {
    state.SkipWithError("the host command failed");
    return;
  }
  for (auto _ : state) {
    const int result = WVCC_Run_Host_Cmd(system.c_str(), kCommand, area.area());
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * (kRequestSize + kReplySize)));
}
BENCHMARK(BM_HostCommandThroughTheLibrary)->UseRealTime()->Repetitions(5);

// A loopback server that answers every record of kRequestSize bytes with kReplySize bytes.
class BareServer {
 public:
  BareServer() {
    if (merl::net::listenOn("127.0.0.1", "0", &listener_) != merl::net::NetError::kOk) std::abort();
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~BareServer() {
    thread_.join();
    merl::net::closeSocket(&listener_);
  }
  std::uint16_t port() const { return port_; }

 private:
  void serve() {
    int client = -1;
    if (merl::net::acceptOne(listener_, kWaitMs, &client) != merl::net::NetError::kOk) return;
    std::vector<unsigned char> request(kRequestSize), reply(kReplySize);
    merl::putU32BE(reply.data(), static_cast<std::uint32_t>(kReplySize));
    while (blockingTransfer(client, request.data(), request.size(), false))
      blockingTransfer(client, reply.data(), reply.size(), true);
    merl::net::closeSocket(&client);
  }

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

void BM_BareLoopbackRoundTripOfTheSameSize(benchmark::State& state) {
  BareServer server;
  int socket = -1;
  if (merl::net::connectTo("127.0.0.1", server.port(), kWaitMs, &socket) !=
      merl::net::NetError::kOk) {
    state.SkipWithError("no connection");
    return;
  }
  std::vector<unsigned char> request(kRequestSize), reply(kReplySize);
  merl::putU32BE(request.data(), static_cast<std::uint32_t>(kRequestSize));
  for (auto _ : state) {
    if (!blockingTransfer(socket, request.data(), request.size(), true) ||
        !blockingTransfer(socket, reply.data(), reply.size(), false))
      state.SkipWithError("the loopback pair failed");
    benchmark::DoNotOptimize(reply.data());
  }
  merl::net::closeSocket(&socket);  // ends the server's loop
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * (kRequestSize + kReplySize)));
}
BENCHMARK(BM_BareLoopbackRoundTripOfTheSameSize)->UseRealTime()->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
