#pragma once
// The pauses of polling loops, in milliseconds.
//
// One sleeper serves each library image; tests install their own to run without waiting or to
// record the pauses asked for.

#include <cstdint>

namespace merl {

using Sleeper = void (*)(std::uint32_t milliseconds);

// Pauses the calling thread for at least `milliseconds` through the current sleeper.
void pause(std::uint32_t milliseconds);

// Makes `sleeper` current; null restores the real pause. The previous one is returned (null for
// the real pause).
Sleeper setSleeper(Sleeper sleeper);

}  // namespace merl
