#pragma once
// The shape of every remote-operation request: an envelope holding an outer request (a new
// correlation id) holding an inner request (the same id), whose children are U2 13, an empty
// 0x4002 item, the U4 function, the U2 number of items that follow, and those items.

#include <memory>
#include <vector>

#include "runtime/datastream/roc/roc_envelope.h"

class RocRequest {
 public:
  static constexpr U4 kExchangeAttributes = 0x0400;
  static constexpr U4 kRunCommand = 0x1301;
  static constexpr U4 kCallProgram = 0x1403;

  // The request for `function` with `items` (owned by the request from now on). Advances the
  // correlation counter.
  static std::unique_ptr<RocEnvelope> build(U4 function,
                                            std::vector<std::unique_ptr<DsItem>> items);
};
