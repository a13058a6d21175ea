#pragma once
// Test and fuzzer helper: the records of a DDM conversation from bytes in memory, each framed by
// its 2-byte length (its high bit masked), as the TCP/IP conversation reads them. A record is
// taken whole whatever its item reads of it.

#include <cstddef>
#include <vector>

#include "platform/base/byte_order.h"
#include "outside/gwqctcp9/gwqctcp9.h"
#include "runtime/datastream/ds_item.h"

namespace ddm_test {

class RecordStream {
 public:
  explicit RecordStream(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

  // Reads the next record into `record`: 0, or GWQCTCP_PEER_CLOSED when the bytes end before it
  // does or its length is below its own field.
  int operator()(DsItem& record) {
    if (bytes_.size() - at_ < 2) return GWQCTCP_PEER_CLOSED;
    const std::size_t length = merl::getU16BE(bytes_.data() + at_) & 0x7FFFu;
    if (length < 2 || bytes_.size() - at_ < length) return GWQCTCP_PEER_CLOSED;
    const std::size_t start = at_;
    at_ += length;
    ++records_;
    U4 pos = 0;
    record.decompose(DsBytes(bytes_.data() + start, length), pos);
    return 0;
  }

  // Bytes not read yet, and the records read.
  std::size_t left() const { return bytes_.size() - at_; }
  int records() const { return records_; }

 private:
  std::vector<unsigned char> bytes_;
  std::size_t at_ = 0;
  int records_ = 0;
};

}  // namespace ddm_test
