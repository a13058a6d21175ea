#pragma once
// Reading the blocks that the request library names in its window messages to the daemon (the
// layouts are in common/daemon_blocks.h and common/adecb_image.h):
//
//   alias block (5009)    an alias of at most 8 characters and its NUL
//   request block (5010)  the ADECB image, the data length n (u16 little-endian), n bytes of
//                         request data, the 10-character option
//   put block (5015)      the ADECB image and one 0x7000-byte upload piece
//
// The bytes come from another process: every read is bounded by the block as mapped, and a
// block that does not hold what its fields promise is refused, never read past its end.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/daemon_blocks.h"

namespace merl::daemon {

// What the daemon reads of the ADECB image at the head of a request or put block.
struct AdecbFields {
  std::uint32_t replyThreadId = 0;  // at 32: the requester's thread id (names its reply block)
  std::uint8_t opcode = 0;          // at 52
  std::string alias;                // at 53: up to its NUL, at most 8 characters
  bool aliasTerminated = false;     // false: the 9 bytes hold no NUL (alias keeps 8 of them)
  std::string programName;          // at 470: 10 characters, blanks kept, cut at a NUL
};

// The fields of the image at the head of `block`; nullopt when the block is shorter than it.
std::optional<AdecbFields> readAdecb(std::span<const std::uint8_t> block);

// The alias of an alias block; nullopt when the block holds no NUL within its 9 bytes.
std::optional<std::string> readAliasBlock(std::span<const std::uint8_t> block);

enum class BlockFault {
  kNone,
  kShort,              // shorter than the fixed part of its layout
  kAliasUnterminated,  // the alias field holds no NUL
  kDataTooLong,        // n above what one request may carry (daemonblocks::kMaxRequestData)
  kShorterThanData,    // the block ends before its n bytes of data and the option
};

struct RequestBlock {
  BlockFault fault = BlockFault::kShort;
  std::optional<AdecbFields> adecb;  // when the block holds the whole image
  std::uint16_t dataLength = 0;      // n, when the block holds it
  // The bytes of the whole request (n + 517) when fault is kNone.
  std::size_t size() const { return daemonblocks::kRequestBlockOverhead + dataLength; }
};

RequestBlock readRequestBlock(std::span<const std::uint8_t> block);

struct PutBlock {
  BlockFault fault = BlockFault::kShort;
  std::optional<AdecbFields> adecb;
};

PutBlock readPutBlock(std::span<const std::uint8_t> block);

// A detail for the log line: what is wrong with a block of `size` bytes.
std::string describeFault(BlockFault fault, std::size_t size, std::uint16_t dataLength);

}  // namespace merl::daemon
