// A host command's round trip through the run-time library's export WVCC_Run_Host_Cmd
// (conversion, request, reply, messages) against the in-process simulated host, beside the
// physical anchor, a bare loopback request and reply of the same sizes with plain blocking send
// and recv calls: the difference is what the library and the simulated host add to the socket
// round trip. Five rounds of wall time, each running both (1,000 round trips) once in turn.

#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hostsim/host/host_sim.h"
#include "platform/base/byte_order.h"
#include "platform/net/hosts_file.h"
#include "platform/net/socket_io.h"
#include "platform/testing/interleaved_runs.h"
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
constexpr int kRoundTrips = 1000;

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

}  // namespace

int main() {
  // The run-time's files and named objects go to a scratch directory, never the user's own.
  const merl::testing::RunHome home("merl-bench");
  merl::hostsim::HostSimOptions options;
  options.users = {{"BENCH", "BENCHPW"}};
  auto host = merl::hostsim::HostSim::startOnFreeOffset(options);
  const std::string system = "BENCH1";
  WVCC_Set_Network_Type(system.c_str(), "*TCP");
  merl::net::writeHostsEntry(system, "127.0.0.1", host->portOffset());
  WVCC_Set_UserID_and_Password(system.c_str(), "BENCH", "BENCHPW");
  HostMessageAreaBuffer area(200);
  // The sign-on happens here, before the rounds.
  if (WVCC_Run_Host_Cmd(system.c_str(), kCommand, area.area()) != 0) {
    std::fprintf(stderr, "the host command failed\n");
    return 1;
  }
  BareServer server;
  int socket = -1;
  if (merl::net::connectTo("127.0.0.1", server.port(), kWaitMs, &socket) !=
      merl::net::NetError::kOk) {
    std::fprintf(stderr, "no connection to the bare server\n");
    return 1;
  }
  std::vector<unsigned char> request(kRequestSize), reply(kReplySize);
  merl::putU32BE(request.data(), static_cast<std::uint32_t>(kRequestSize));

  merl::testing::InterleavedRuns runs;
  runs.add("bare loopback round trip", [&] {
    for (int i = 0; i < kRoundTrips; ++i)
      if (!blockingTransfer(socket, request.data(), request.size(), true) ||
          !blockingTransfer(socket, reply.data(), reply.size(), false))
        return false;
    return true;
  });
  runs.add("host command through the library", [&] {
    for (int i = 0; i < kRoundTrips; ++i)
      if (WVCC_Run_Host_Cmd(system.c_str(), kCommand, area.area()) != 0) return false;
    return true;
  });
  const bool ok = runs.run(5);
  merl::net::closeSocket(&socket);  // ends the server's loop

  std::printf("\nround trip, microseconds:\n");
  for (const char* name : {"bare loopback round trip", "host command through the library"}) {
    const auto figures = runs.seconds(name);
    std::printf("  %-34s fastest %8.1f, median %8.1f\n", name, figures.fastest * 1e6 / kRoundTrips,
                figures.median * 1e6 / kRoundTrips);
  }
  runs.printRatioHeading();
  // As for the blocked record reads: what the library and the simulated host do above the wire
  // (a few bytes converted, a request built and parsed) may take at most the round trip's own time.
  runs.printRatio("host command through the library", "host command through the library",
                  "bare loopback round trip", "at least 0.5");
  return ok ? 0 : 1;
}
