#pragma once
// The 505-byte image of a stream's request control block (ADECB), as it travels inside the
// daemon-path request and put blocks: the request library writes it, the daemon reads the server
// and the program name from it. Integers are little-endian. Pointer slots travel as zero; offset
// 32 carries the reply block's thread id on the daemon path and zero otherwise.

#include <cstddef>
#include <cstdint>

namespace merl::adecb_image {

inline constexpr std::size_t kSize = 505;

// Data fields: offset and width.
inline constexpr std::size_t kChannel = 0;  // pointer slot
inline constexpr std::size_t kOpenFlags = 4;
inline constexpr std::size_t kPartSelector = 8;
inline constexpr std::size_t kListOption = 12;
inline constexpr std::size_t kIoBuffer = 20;     // pointer slot
inline constexpr std::size_t kCacheWriter = 24;  // pointer slot
inline constexpr std::size_t kLocalFile = 28;    // pointer slot
inline constexpr std::size_t kReplyThreadId = 32;
inline constexpr std::size_t kBufferedBytes = 36;
inline constexpr std::size_t kSavedRequestLength = 38;
inline constexpr std::size_t kWithFieldNames = 40;
inline constexpr std::size_t kPartNames = 44;
inline constexpr std::size_t kCacheWrite = 48;
inline constexpr std::size_t kOpcode = 52;
inline constexpr std::size_t kServer = 53;
inline constexpr std::size_t kServerSize = 9;
inline constexpr std::size_t kPartName = 62;
inline constexpr std::size_t kPartNameSize = 132;
inline constexpr std::size_t kShadowPath = 194;
inline constexpr std::size_t kShadowPathSize = 260;
inline constexpr std::size_t kLocalFp = 462;   // pointer slot
inline constexpr std::size_t kShadowFp = 466;  // pointer slot
inline constexpr std::size_t kProgramName = 470;
inline constexpr std::size_t kProgramNameSize = 10;  // blank-padded, no terminator
inline constexpr std::size_t kSpacePos = 480;
inline constexpr std::size_t kSpaceTotal = 484;
inline constexpr std::size_t kSpaceBlock = 488;    // pointer slot
inline constexpr std::size_t kSavedRequest = 492;  // pointer slot
inline constexpr std::size_t kPieceCount = 496;
inline constexpr std::size_t kTypeFilter = 500;  // pointer slot
inline constexpr std::size_t kFilterOn = 504;

static_assert(kServer + kServerSize == kPartName);
static_assert(kPartName + kPartNameSize == kShadowPath);
static_assert(kShadowPath + kShadowPathSize + 8 == kLocalFp);
static_assert(kProgramName + kProgramNameSize == kSpacePos);
static_assert(kFilterOn + 1 == kSize);

}  // namespace merl::adecb_image
