#pragma once
// The flags the extension hands VDELock.

#include <cstdint>

namespace merl::extension {

// Locks the member for this job and answers its stamp.
inline constexpr std::uint32_t kLockForChange = 0xC000;
// Releases this job's lock on the member.
inline constexpr std::uint32_t kUnlock = 0;

}  // namespace merl::extension
