#pragma once
// Test helper: the daemon's handle block naming a window that does not exist, for the life of the
// object. The daemon then counts as running, so nothing starts one, and every message to it fails.

#include <gtest/gtest.h>

#include <cstring>

#include "common/daemon_blocks.h"
#include "request/ktxcreq.h"

namespace merl::request::testing {

class UnreachableDaemon {
 public:
  UnreachableDaemon()
      : block_(static_cast<char*>(VDEAllocNamedSharedMem(daemonblocks::kDaemonHandleBlock, 16))) {
    EXPECT_NE(block_, nullptr);
    if (block_) std::strcpy(block_, "2147483000");
  }
  ~UnreachableDaemon() { VDEFreeNamedSharedMem(block_); }
  UnreachableDaemon(const UnreachableDaemon&) = delete;
  UnreachableDaemon& operator=(const UnreachableDaemon&) = delete;

 private:
  char* block_;
};

}  // namespace merl::request::testing
