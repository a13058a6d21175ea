// Feeds a byte stream, as the daemon would send it, through a socket pair into the host job's
// record reader, which answers with acknowledgements and CONFIRMs on the same pair.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "hostsim/jobs/host_job_connection.h"
#include "platform/testing/fuzz_input_pair.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 100000) return 0;
  // The end of the input reads as the daemon's close.
  merl::testing::FuzzInputPair pair(data, size);
  if (!pair.made()) return 0;
  // Everything is there already, so no wait lasts. The connection closes its end.
  merl::hostsim::HostJobConnection job(std::exchange(pair.reader, -1), -1,
                                       std::chrono::seconds(1));
  std::vector<std::uint8_t> record;
  while (job.receiveRecord(record)) {
  }
  return 0;
}
