#include "runtime/datastream/roc/roc_item.h"

#include <atomic>

namespace {

// Unsigned atomic arithmetic wraps, so 65535 + 1 gives 0.
std::atomic<U2> correlationId{0};

}  // namespace

U2 RocItem::nextCorrelationId() { return static_cast<U2>(correlationId.fetch_add(1) + 1); }

U2 RocItem::currentCorrelationId() { return correlationId.load(); }
