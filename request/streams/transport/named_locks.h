#pragma once
// The named locks of the request library, made together at its first use (in this order) and
// closed when it is unloaded (in reverse order): "HSRVADEB" guards the block queue, "termSem"
// serialises the emulator focus switch, "execSem" is made and kept only. Their names are shared
// by every process of the user.
//
// The locks are recursive mutexes owned by the taking thread; one whose holder ends while holding
// it passes to the next waiter (abandoned). Waits on them are bounded (lockWaitBound()).

#include <chrono>

#include "platform/named/named_mutex.h"

namespace merl::request {

inline constexpr char kQueueLockName[] = "HSRVADEB";
inline constexpr char kSwitchLockName[] = "termSem";
inline constexpr char kExecLockName[] = "execSem";

// The process's handle to "HSRVADEB" (invalid when it could not be made).
named::NamedMutex& queueLock();
// The process's handle to "termSem".
named::NamedMutex& switchLock();

// How long a wait on one of the locks, or on a turn in the block queue, may last before it counts
// as failed: 10 minutes; tests shorten it. Thread-safe.
std::chrono::milliseconds lockWaitBound();
void setLockWaitBound(std::chrono::milliseconds bound);

// Takes a named mutex for the calling thread with the bound above; true when the thread holds it
// (also when its previous holder ended holding it).
bool takeNamedLock(named::NamedMutex& lock);

}  // namespace merl::request
