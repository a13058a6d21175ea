// The records of a reply-block piece, as the daemon's worker leaves them in shared memory: every
// record read stays within the piece, and the walk ends.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "request/services/daemon/daemon_transport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> piece(data, size);
  std::size_t at = 0;
  for (;;) {
    const auto record = merl::request::replyRecordAt(piece, at);
    if (record.kind != merl::request::PieceRecord::kRecord) break;
    if (record.bytes.empty() || record.bytes.data() < data ||
        record.bytes.data() + record.bytes.size() > data + size)
      std::abort();
    at += 2 + record.bytes.size();
  }
  return 0;
}
