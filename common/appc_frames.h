#pragma once
// APPC conversations carried over TCP: the frames between the workstation's APPC library and the
// simulated host's APPC port.
//
// A system is reached on kAppcPort (plus the port offset of its $MERL_HOME/hosts line, as for the
// host's TCP servers). One TCP connection carries one conversation. Every frame is
//
//   offset 0  u32 BE  body length n (the bytes after this field), 1 <= n <= kMaxFrameBody
//   offset 4  u8      frame type (FrameType)
//   offset 5  ...     n - 1 bytes as the type says
//
// kAllocate (workstation -> host, first frame): five strings, each a u16 BE length and its bytes:
//   transaction program name, partner name, mode name, user id, password; then three u32 BE
//   options. The host answers with kAllocateReply.
// kAllocateReply (host -> workstation): u32 BE return code (AppcCode; 0 accepts the conversation,
//   anything else ends it), u32 BE sense data.
// kData (both ways): u8 flag, then one whole record (0 .. kMaxRecord bytes). The workstation's
//   flag is the writer's: 1 when this record completes what it sends before it receives, 0 when
//   more records follow. The host flags the last record of each answer with 1.
// kStatus (host -> workstation): u32 BE return code, u32 BE sense data: the workstation's next
//   receive returns that code instead of a record (for example kRetry, or kSecurityNotValid when
//   the partner refuses the user id or password given at the allocation).
// kDeallocate (both ways, no further bytes): the sender ends the conversation.
//
// Integers are big-endian. A frame that breaks these rules ends the conversation.

#include <cstddef>
#include <cstdint>

namespace merl::appc {

inline constexpr std::uint16_t kAppcPort = 8490;

inline constexpr std::size_t kFrameLengthSize = 4;
inline constexpr std::uint32_t kMaxRecord = 65535;
inline constexpr std::uint32_t kMaxFrameBody = 1 + 1 + kMaxRecord;  // type, flag, record
inline constexpr std::size_t kMaxAllocateString = 255;

enum class FrameType : std::uint8_t {
  kAllocate = 1,
  kAllocateReply = 2,
  kData = 3,
  kStatus = 4,
  kDeallocate = 5,
};

// The APPC library's return codes, also carried by kAllocateReply and kStatus.
enum AppcCode : std::int32_t {
  kOk = 0,
  kAllocateFailure = 1,    // the partner could not be reached
  kParameterError = 2,     // unknown conversation or bad argument
  kConversationEnded = 3,  // the partner ended the conversation or the connection was lost
  kSenseData = 6,          // the partner refused; sense data tell why
  kSecurityNotValid = 7,   // the partner refused the user id or password
  kProtocolError = 8,      // a malformed frame
  kTimedOut = 9,           // the conversation's wait time expired
  kRetry = 12,             // a passing failure: receive again
  kMoreData = 21,          // the record did not fit: the next read returns more of it
  kNotStarted = 28,        // side information needs the APPC subsystem started first
};

}  // namespace merl::appc
