// Feeds arbitrary bytes to the DDM server as a connection's stream: the DSS reader takes chains
// from them and a session answers each, until the bytes run out or the framing is malformed.
// Whatever arrives, nothing may be read outside the bytes, and every answer must compose.
//
// Input: one byte of mode, then the stream. Mode bit 0 set: the session is signed on from the
// start (as an APPC allocation signs on), so that the fuzzer reaches the commands behind sign-on.
// Each input gets a host model of its own with a keyed file QGPL/FUZZ (records of 8 bytes, a
// unique key of 2 at 0) and a file QGPL/PLAIN (4 bytes), so that records do not pile up.

#include <cstddef>
#include <cstdint>
#include <span>

#include "hostsim/base/record_reader.h"
#include "hostsim/ddm/ddm_dss.h"
#include "hostsim/ddm/ddm_server_session.h"
#include "hostsim/fuzz/fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace merl::hostsim;
  static FuzzHost host;
  if (size < 1 || size > 200000) return 0;
  HostModel model;
  UserProfile user;
  user.name = user.password = "FUZZ";
  model.setUser(user);
  model.createRecordFile("QGPL", "FUZZ", {8, KeyDefinition{0, 2, true}});
  model.createRecordFile("QGPL", "PLAIN", {4, std::nullopt});
  HostServices services{model, host.programs, host.faults, host.log};
  std::unique_ptr<DdmServerSession> session =
      (data[0] & 1) != 0 ? std::make_unique<DdmServerSession>(services, 1, "FUZZ", "FUZZ")
                         : std::make_unique<DdmServerSession>(services, 1);
  std::span<const std::uint8_t> stream(data + 1, size - 1);
  const ddm::ReadExact read = ddm::readFromMemory(stream);
  try {
    while (auto chain = ddm::readDssChain(read)) {
      DdmAnswer answer = session->onChain(*chain);
      ddm::chainPieces(answer.reply);
    }
  } catch (const MalformedRecord&) {
  }
  return 0;
}
