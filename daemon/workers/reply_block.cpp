#include "daemon/workers/reply_block.h"

#include <atomic>
#include <cstring>
#include <optional>
#include <string>

#include "common/request_protocol.h"
#include "daemon/window/shared_block.h"
#include "platform/base/byte_order.h"
#include "platform/named/futex_word.h"

namespace merl::daemon {

namespace {

constexpr std::size_t kLengthSize = 2;

// The reply block that the calling thread wrote last, kept mapped while the answer goes on: a
// member read's answer comes 0x7000 bytes at a time into the same block. Holding the view keeps the
// block (the same one) under its name even when its requester has let it go.
struct KeptReply {
  std::string name;
  SharedBlockView view;
};
thread_local std::optional<KeptReply> keptReply;

// The requester's reply block, mapped once for the whole answer; null when it does not
// exist.
SharedBlockView* openReplyBlock(const AdecbFields& adecb) {
  std::string name =
      daemonblocks::replyBlockName(adecb.alias, adecb.replyThreadId, adecb.programName);
  if (keptReply && keptReply->name == name) return &keptReply->view;
  keptReply.reset();
  auto view = SharedBlockView::open(name);
  if (!view) return nullptr;
  keptReply.emplace(KeptReply{std::move(name), std::move(*view)});
  return &keptReply->view;
}

// Stores the block's first length word after everything written before it, and wakes the
// requester waiting on the block's first 32-bit word. The word is aligned in the mapping (its
// header is 8 bytes), so the reader loads it whole.
void publishFirstLength(std::uint8_t* block, const std::uint8_t* length) {
  std::uint16_t word;
  std::memcpy(&word, length, sizeof word);
  std::atomic_thread_fence(std::memory_order_release);
  __atomic_store_n(reinterpret_cast<std::uint16_t*>(block), word, __ATOMIC_RELEASE);
  merl::named::futexWakeAll(reinterpret_cast<std::uint32_t*>(block));
}

// The failure record of writeFailureRecord().
bool publishFailure(const AdecbFields& adecb, std::string_view option, bool hostLost) {
  constexpr std::uint8_t kReplyStatusFailed = 2;
  constexpr std::size_t kRecordSize = kLengthSize + request::kReplyHeaderSize;
  SharedBlockView* block = openReplyBlock(adecb);
  if (!block || block->data().size() < kRecordSize) return false;
  std::uint8_t* record = block->data().data();
  if (option != daemonblocks::kOptionFirstSend) {
    constexpr std::uint8_t failed[kLengthSize] = {daemonblocks::kFailedPieceLength >> 8,
                                                 daemonblocks::kFailedPieceLength & 0xFF};
    publishFirstLength(record, failed);
    return true;
  }
  std::memset(record + kLengthSize, 0, request::kReplyHeaderSize);
  if (hostLost)
    putU16BE(record + kLengthSize + request::kReplyCodeOffset, request::kAdeConnectionLost);
  else
    record[kLengthSize + request::kReplyStatusOffset] = kReplyStatusFailed;
  const std::uint8_t length[kLengthSize] = {0, request::kReplyHeaderSize};
  publishFirstLength(record, length);
  return true;
}

}  // namespace

bool writeFailureRecord(const AdecbFields& adecb, std::string_view option, bool hostLost) {
  const bool written = publishFailure(adecb, option, hostLost);
  // The answer ends here.
  keptReply.reset();
  return written;
}

ReplyCopy copyReplyPiece(const AdecbFields& adecb,
                         std::span<const std::uint8_t, daemonblocks::kReplyBlockSize> area,
                         bool more) {
  SharedBlockView* block = openReplyBlock(adecb);
  if (!block) return ReplyCopy::kMissing;
  ReplyCopy copied = ReplyCopy::kTooSmall;
  if (block->data().size() >= area.size()) {
    std::uint8_t* target = block->data().data();
    std::memcpy(target + kLengthSize, area.data() + kLengthSize, area.size() - kLengthSize);
    publishFirstLength(target, area.data());
    copied = ReplyCopy::kCopied;
  }
  if (!more || copied != ReplyCopy::kCopied) keptReply.reset();
  return copied;
}

}  // namespace merl::daemon
