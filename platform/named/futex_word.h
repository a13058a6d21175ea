#pragma once
// A 32-bit word in memory shared by processes, used as a futex: a waiter sleeps while the word
// holds the value it last saw; whoever changes the word wakes the sleepers. No lock is involved,
// so a process that dies while waiting or waking leaves nothing behind.

#include <time.h>

#include <cstdint>

#include "platform/named/named_wait.h"

namespace merl::named {

// Sleeps while *word equals `expected`, until a wake-up or the absolute CLOCK_MONOTONIC
// `deadline` (null: none). kSignaled when woken, when the word differed already or on a signal
// (the caller looks at the word again), kTimeout, or kFailed with errno.
WaitResult futexWait(const std::uint32_t* word, std::uint32_t expected, const timespec* deadline);

// Wakes every process and thread sleeping on `word`. False (errno set) when the call failed.
bool futexWakeAll(std::uint32_t* word);

}  // namespace merl::named
