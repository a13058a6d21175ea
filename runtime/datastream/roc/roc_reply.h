#pragma once
// Turns a decoded remote-operation reply into the run-time library's return code and delivers its
// host messages.

#include "runtime/datastream/roc/roc_envelope.h"

// The caller's message block (runtime/datastream/hostserver/host_message_area.h).
struct HostMessageArea;

class RocReply {
 public:
  // 1 when the reply lacks its outer (3) or inner (5) reply item; 0 when the inner reply holds no
  // return-code item (0x4001), i.e. the host reports success; otherwise the host's return code
  // OR 0x30000000 (non-zero also for a host code of 0). The host messages below the return-code
  // item are stored in `messageArea` (and logged), or only logged when it is null.
  static U4 decodeReply(RocEnvelope& reply, HostMessageArea* messageArea, U2 ccsid);
};
