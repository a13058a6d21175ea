#pragma once
// One command of a DDM request chain and what answers it, as the server session hands requests to
// its parts (ddm_server_session.h, ddm_record_access.h), with the reply messages they build.

#include <cstdint>
#include <span>
#include <vector>

#include "hostsim/ddm/ddm_items.h"
#include "hostsim/model/job.h"

namespace merl::hostsim {

// One command of a chain with the object DSS that follow it.
struct DdmRequest {
  std::uint16_t codePoint = 0;
  std::uint16_t correlation = 0;
  std::span<const std::uint8_t> parameters;
  std::vector<std::span<const std::uint8_t>> objects;  // the object DSS bodies
  bool wellFormed = true;  // false: the request DSS does not hold exactly one command
};

// What answers one request: the reply DSS's reply messages or objects, and the parameters of
// the object DSS that follows it when there are any.
struct DdmReply {
  std::vector<ddm::DdmNode> messages;
  std::vector<ddm::DdmNode> objects;
};

// A reply message of `codePoint` holding only its severity code.
ddm::DdmNode ddmReplyMessage(std::uint16_t codePoint, std::uint16_t severity);
// A host message reply (0xD201): severity, message id, message data (the text) and type.
ddm::DdmNode ddmHostMessage(const HostMessage& message);

}  // namespace merl::hostsim
