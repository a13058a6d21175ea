#pragma once
// Test helper: the shared data emptied (every entry of the active-server table free), so that a
// test starts without what an earlier test of the process registered.

#include <cstring>

#include "platform/ktxcglob/shared_data.h"

namespace merl::testing {

// Empties the shared data under its lock; false when the lock cannot be had.
inline bool emptySharedData() {
  const KtxcglobLock lock;
  if (!lock.held()) return false;
  std::memset(static_cast<void*>(ktxcglobData()), 0, sizeof(KtxcglobData));
  return true;
}

}  // namespace merl::testing
