#include "daemon/reply_block.h"

#include <atomic>
#include <cstring>

#include "common/daemon_blocks.h"
#include "common/request_protocol.h"
#include "daemon/shared_block.h"

namespace merl::daemon {

bool writeFailureRecord(const AdecbFields& adecb) {
  constexpr std::uint8_t kReplyStatusFailed = 2;
  constexpr std::size_t kLengthSize = 2;
  constexpr std::size_t kRecordSize = kLengthSize + request::kReplyHeaderSize;
  auto block = SharedBlockView::open(
      daemonblocks::replyBlockName(adecb.alias, adecb.replyThreadId, adecb.programName));
  if (!block || block->data().size() < kRecordSize) return false;
  std::uint8_t* record = block->data().data();
  std::memset(record + kLengthSize, 0, request::kReplyHeaderSize);
  record[kLengthSize + request::kReplyStatusOffset] = kReplyStatusFailed;
  // The requester polls the length word from another process: the reply header goes first.
  std::atomic_thread_fence(std::memory_order_release);
  const std::uint8_t length[kLengthSize] = {0, request::kReplyHeaderSize};
  std::memcpy(record, length, kLengthSize);
  return true;
}

}  // namespace merl::daemon
