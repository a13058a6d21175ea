#pragma once
// Test helper: request DSS of a chosen length, for the segmenting of long DSS.

#include <cstddef>
#include <memory>
#include <string>

#include "runtime/datastream/ddm/ddm_byte_string.h"
#include "runtime/datastream/ddm/ddm_dss.h"
#include "runtime/datastream/ddm/ddm_ll_cp_item.h"

namespace ddm_test {

// An object DSS that carries the correlation id of the request before it and one byte-string
// parameter (0xD405) of `parameterLength` bytes.
class ObjectDss : public DdmDss {
 public:
  explicit ObjectDss(std::size_t parameterLength) : DdmDss(true, kObject) {
    addChild(std::make_unique<DdmLlCpItem>(
        0xD405, std::make_unique<DdmByteString>(std::string(parameterLength, 'r'))));
  }
};

// An object DSS of exactly `length` bytes (its parameter in the extended form when it needs it).
inline std::unique_ptr<DdmDss> objectDss(std::size_t length) {
  const std::size_t header = length - DdmReplyDss::kHeaderLength <= 0x7FFF ? 4 : 8;
  return std::make_unique<ObjectDss>(length - DdmReplyDss::kHeaderLength - header);
}

}  // namespace ddm_test
