#pragma once
// A plain TCP client for tests and the benchmark: sends literal bytes to a host server on
// loopback and reads whole records back (4-byte big-endian length first), with bounded waits.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/wait_until.h"

namespace merl::hostsim::testing {

using Bytes = std::vector<std::uint8_t>;

class RawClient {
 public:
  // Connects to address:port (an IPv4 address); throws std::runtime_error on failure.
  explicit RawClient(std::uint16_t port, const char* address = "127.0.0.1");
  // Takes over a connected socket (one accepted by a test).
  static std::unique_ptr<RawClient> adopt(int fd);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  void send(const Bytes& bytes);
  // One whole record; nullopt when the server closed the connection (or sent a partial record
  // and closed) or nothing came within the time-out.
  std::optional<Bytes> receive(std::chrono::milliseconds timeout = merl::testing::kWaitBound);
  Bytes exchange(const Bytes& request);  // send, then a record that must come
  // One DDM reply chain as it came on the wire: DSS, with their segments, up to one without the
  // chain bit; nullopt when the server closed the connection or nothing came in time.
  std::optional<Bytes> receiveChain(std::chrono::milliseconds timeout = merl::testing::kWaitBound);
  Bytes exchangeChain(const Bytes& request);  // send, then a chain that must come
  // True when the server closes the connection (reads end-of-file) within the time-out; any
  // bytes that arrive first are returned through `received`.
  bool closedByPeer(std::chrono::milliseconds timeout = merl::testing::kWaitBound,
                    Bytes* received = nullptr);

 private:
  RawClient() = default;

  int fd_ = -1;
};

// A DSS of a chain read back: its format byte, correlation id and body, segments joined.
struct RawDss {
  std::uint8_t format = 0;
  std::uint16_t correlation = 0;
  Bytes body;
};
// Splits the wire bytes of a chain into its DSS; throws std::runtime_error when they do not add
// up.
std::vector<RawDss> splitChain(const Bytes& wire);

// Bytes from a hex string; blanks are ignored ("00 00 00 1c e0 08").
Bytes hex(const std::string& text);
// Host-form EBCDIC (CCSID 37) of ASCII text, blank-padded to `width` when width > 0.
Bytes ebcdic(const std::string& text, std::size_t width = 0);
Bytes operator+(Bytes a, const Bytes& b);

// Big-endian numbers, an LL field (u16 length and the bytes) and an LL string of EBCDIC text.
inline Bytes u16(std::uint16_t v) {
  return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}
inline Bytes u32(std::uint32_t v) {
  return u16(static_cast<std::uint16_t>(v >> 16)) + u16(static_cast<std::uint16_t>(v));
}
inline Bytes ll(const Bytes& b) { return u16(static_cast<std::uint16_t>(b.size())) + b; }
inline Bytes llText(const std::string& text) { return ll(ebcdic(text)); }

// A run-command request (remote-command server) for an ASCII command text, in CCSID 37.
Bytes runCommandRequest(const std::string& text);

// A call-program request (remote-command server) of PROGRAM in LIBRARY (ASCII, CCSID 37 on the
// wire) with parameters of the given usage and bytes; output parameters (usage 2) send no bytes.
Bytes callProgramRequest(const std::string& program, const std::string& library,
                         const std::vector<std::pair<std::uint16_t, Bytes>>& parameters);

// The call of QSYS/QUSRJOBI (format JOBI0400, receiver of 372 bytes, the caller's own job)
// that a client makes for the job CCSID, byte by byte, in CCSID 37.
Bytes jobInformationRequest();
// The same call for any job: its 26-byte qualified name (name, user, number), any receiver length.
Bytes jobInformationRequest(const Bytes& qualifiedJobName, std::uint32_t receiverLength);

// Signs on to a central or remote-command server as `user` with `password` (plain text, upper
// case in the host form): the seeds request and the start-server request with the substitute.
// Returns the start-server reply.
Bytes signOn(RawClient& c, std::uint16_t serverId, const std::string& user,
             const std::string& password);

}  // namespace merl::hostsim::testing
