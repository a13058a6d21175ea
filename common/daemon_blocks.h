#pragma once
// What the request library and the workstation daemon agree on to find each other: the names and
// sizes of the named shared-memory blocks they exchange and the window messages between them.

#include <cstddef>
#include <cstdint>
#include <string>

namespace merl::daemonblocks {

// Every block carries this header in front of its data: {the creating process's 32-bit token of
// its mapping handle, the creating process's id}.
inline constexpr std::size_t kNamedSharedMemHeaderSize = 8;

// Exists while the daemon runs: its window handle as NUL-terminated decimal text.
inline constexpr char kDaemonHandleBlock[] = "/SHAREMEM/MERLDaemon/Unique";

// The alias, request and put blocks of a requesting thread: "/SHAREMEM/" + its thread id.
inline std::string threadBlockName(std::uint32_t threadId) {
  return "/SHAREMEM/" + std::to_string(threadId);
}

// The alias block: an alias of at most 8 characters and its NUL.
inline constexpr std::size_t kAliasBlockSize = 9;

// Sent to the daemon's window: set the alias in the sender thread's alias block up (parameter 1
// the thread id, parameter 2 0). The daemon answers once the set-up is done or has failed.
inline constexpr std::uint32_t kDaemonConnectXcbVde = 5009;

}  // namespace merl::daemonblocks
