// Feeds arbitrary requests to a host-server session of each server, as the server loop would:
// whatever arrives, the session must answer, refuse it as malformed, or end the session, and
// never read outside the record.
//
// Input: one byte choosing the server (bits 0-1) and whether to sign on first (bit 2), then
// requests, each a 2-byte body length, a 2-byte request id and the body; the harness writes a
// consistent header around each body, so that the fuzzer spends its time inside the requests.
// Request id 0xFFFF sends the body as a whole raw record instead.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hostsim/base/host_text.h"
#include "hostsim/base/record_reader.h"
#include "hostsim/fuzz/fuzz_host.h"
#include "hostsim/hostserver/host_server_session.h"
#include "hostsim/hostserver/password_substitute.h"
#include "platform/base/byte_order.h"

namespace {

using namespace merl::hostsim;

std::vector<std::uint8_t> record(std::uint16_t serverId, std::uint16_t requestId,
                                 const std::uint8_t* body, std::size_t length) {
  std::vector<std::uint8_t> r(20 + length);
  merl::putU32BE(r.data(), static_cast<std::uint32_t>(r.size()));
  merl::putU16BE(r.data() + 6, serverId);
  merl::putU32BE(r.data() + 12, 1);
  merl::putU16BE(r.data() + 16, requestId == 0x7005 ? 1 : static_cast<std::uint16_t>(length));
  merl::putU16BE(r.data() + 18, requestId);
  std::copy(body, body + length, r.begin() + 20);
  return r;
}

// Signs the session on as FUZZ, as a client would.
void signOn(HostServerSession& session, std::uint16_t serverId) {
  const std::uint8_t clientSeed[8] = {0, 0, 0, 0, 1, 2, 3, 4};
  auto seeds = session.onRecord(record(serverId, 0x7001, clientSeed, 8)).reply;
  Block8 a{}, b{};
  std::copy(clientSeed, clientSeed + 8, a.begin());
  std::copy(seeds.begin() + 24, seeds.begin() + 32, b.begin());
  auto user = fixedField("FUZZ", 10, 500);
  Block8 sub = passwordSubstitute(std::span<const std::uint8_t, 10>(user.data(), 10),
                                  std::span<const std::uint8_t, 10>(user.data(), 10), a, b);
  std::vector<std::uint8_t> body = {1, 1, 0, 0, 0, 16, 0x11, 0x04};
  body.insert(body.end(), user.begin(), user.end());
  body.insert(body.end(), {0, 0, 0, 14, 0x11, 0x05});
  body.insert(body.end(), sub.begin(), sub.end());
  session.onRecord(record(serverId, 0x7002, body.data(), body.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzHost host;
  if (size < 1) return 0;
  const ServerKind kinds[] = {ServerKind::kSignon, ServerKind::kCentral, ServerKind::kRemoteCommand,
                              ServerKind::kRemoteCommand};
  ServerKind kind = kinds[data[0] & 3];
  std::uint16_t serverId = traitsOf(kind).serverId;
  HostServerSession session(host.services, kind, 1);
  if ((data[0] & 4) != 0 && kind != ServerKind::kSignon) signOn(session, serverId);
  std::size_t pos = 1;
  while (pos + 4 <= size) {
    std::size_t length = merl::getU16BE(data + pos);
    std::uint16_t requestId = merl::getU16BE(data + pos + 2);
    pos += 4;
    if (length > size - pos) length = size - pos;
    std::vector<std::uint8_t> r = requestId == 0xFFFF
                                      ? std::vector<std::uint8_t>(data + pos, data + pos + length)
                                      : record(serverId, requestId, data + pos, length);
    pos += length;
    try {
      if (session.onRecord(r).close) break;
    } catch (const MalformedRecord&) {
      break;
    }
  }
  return 0;
}
