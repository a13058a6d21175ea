#pragma once
// The quit of the normal daemon: the window message that ends it (handled in user_messages.h)
// and the routine that posts it, from this process or another.

#include <cstdint>

inline constexpr std::uint32_t kDaemonQuit = 5007;

// Posts DAEMON_QUIT to every window handle listed in "/SHAREMEM/MERLDaemon/Unique"; nothing when
// the block does not exist.
void TcpPostQuit();
