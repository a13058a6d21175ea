// Feeds a byte stream, as the workstation's APPC library would send it, through a socket pair
// into the APPC port's frame reader; the body of each allocation frame goes through the
// allocation's parser.

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "hostsim/base/record_reader.h"
#include "hostsim/network/appc_frame_io.h"
#include "platform/testing/fuzz_input_pair.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 100000) return 0;
  // The end of the input reads as the peer's close.
  merl::testing::FuzzInputPair pair(data, size);
  if (!pair.made()) return 0;
  merl::hostsim::Connection connection(pair.reader, -1);
  const merl::hostsim::LoopTimeouts timeouts{std::chrono::seconds(1), std::chrono::seconds(1)};
  merl::hostsim::AppcFrame frame;
  while (merl::hostsim::readAppcFrame(connection, frame, timeouts)) {
    if (frame.type != merl::appc::FrameType::kAllocate) continue;
    try {
      (void)merl::hostsim::parseAppcAllocation(frame.body);
    } catch (const merl::hostsim::MalformedRecord&) {
    }
  }
  return 0;
}
