#pragma once
// The library-wide correlation id of remote-operation requests: an unsigned 16-bit counter, 0 at
// load. A request's outer header advances it and takes the new value; its inner header takes the
// current value, so both carry the same id. Thread-safe (atomic), wrapping from 65535 to 0.

#include "runtime/host/api/wvcc_types.h"

class RocItem {
 public:
  // Adds 1 and returns the new value.
  static U2 nextCorrelationId();
  static U2 currentCorrelationId();
};
