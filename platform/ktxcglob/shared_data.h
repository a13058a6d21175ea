#pragma once
// The data that every process of the workstation shares through libktxcglob.so: the active-server
// table with its counter and first-use flag, and the dialog texts.
//
// It is one named file mapping, "ktxcglob", guarded by one named mutex, "ktxcglob.lock"; hold the
// lock (KtxcglobLock) around every reading or writing of it. The mapping exists while some process
// holds it, so it is new, all zero bytes, whenever no process of the workstation uses it.

#include <pthread.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "common/active_server_table.h"
#include "platform/ktxcglob/ktxcglob_api.h"

namespace merl {

inline constexpr std::size_t kSharedTextCount = 9;  // dialog texts 1000 to 1008
inline constexpr std::size_t kSharedTextAreaSize = 1024;

}  // namespace merl

struct KtxcglobData {
  ActTabEntry actTab[merl::kActTabEntries];
  // Entries taken by registration and not yet given back; 0: no server is active.
  std::uint16_t nActiveServers;
  // The first-use flag, kept inverted so that the zero bytes of a new block mean "not yet
  // cleared": nonzero once the first registration has cleared the owners of all entries.
  std::uint32_t actTabCleared;
  // Where each dialog text begins in `strings`, plus one; 0 while the text is not there. Offsets,
  // not pointers: the block is mapped at another address in every process.
  std::uint32_t strTab[merl::kSharedTextCount];
  // The offset in `strings` behind the last text.
  std::uint32_t dlgBuffer;
  char strings[merl::kSharedTextAreaSize];
  // The emulator focus switch: termFlag 0 while a switch may run, 1 once it was asked to stop;
  // fSWdone 0 from the start of a switch, 1 when its thread has finished. Read and written
  // without the lock, one 32-bit value at a time (std::atomic_ref).
  alignas(4) std::uint32_t termFlag;
  alignas(4) std::uint32_t fSWdone;
  // The directory of the local shadow-file cache, NUL-terminated; empty until a process of the
  // workstation has read it from its setting.
  char szLSFDir[PATH_MAX];
  // Raised, under the lock, by every change of the table's entries (registration, removal, a
  // write through the registry's accessors); read without the lock (std::atomic_ref), so that a
  // process may keep what it looked up for as long as the value stays the same.
  alignas(4) std::uint32_t actTabGeneration;
};
static_assert(std::is_standard_layout_v<KtxcglobData> &&
              std::is_trivially_copyable_v<KtxcglobData>);

extern "C" {

// This process's view of the shared data, mapped on first use and kept for the life of the
// process (pointers into it stay valid); null when it cannot be had (an unusable named-object
// directory). Thread-safe.
KTXCGLOB_API KtxcglobData* ktxcglobData();

// Takes "ktxcglob.lock" for the calling thread (recursive; waits at most 10 minutes). 1 when the
// thread holds it, also when its last holder died holding it (the data may then be half
// changed); 0 when the shared data cannot be had or the wait failed.
KTXCGLOB_API int ktxcglobLock();
// Releases one level of the lock.
KTXCGLOB_API void ktxcglobUnlock();

}  // extern "C"

namespace merl {

// Holds the lock for its scope; held() tells whether it was obtained.
class KtxcglobLock {
 public:
  KtxcglobLock() : held_(ktxcglobLock() != 0) {}
  ~KtxcglobLock() {
    if (held_) ktxcglobUnlock();
  }
  KtxcglobLock(const KtxcglobLock&) = delete;
  KtxcglobLock& operator=(const KtxcglobLock&) = delete;
  bool held() const { return held_; }

 private:
  bool held_;
};

// The calling process's id, asked of the system once per process (a forked child asks again):
// the table's owners are compared with it at every look.
inline std::uint32_t ownProcessId() {
  static std::atomic<std::uint32_t> known{0};
  std::uint32_t pid = known.load(std::memory_order_relaxed);
  if (pid == 0) {
    [[maybe_unused]] static const int forgotten =
        ::pthread_atfork(nullptr, nullptr, [] { known.store(0, std::memory_order_relaxed); });
    pid = static_cast<std::uint32_t>(::getpid());
    known.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

// Whether a process of this id exists (a zombie still does). Ids that no process can have are
// refused first, since kill() would take them for a process group or for every process; the
// caller's own process needs no system call.
inline bool processExists(std::uint32_t pid) {
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return false;
  if (pid == ownProcessId()) return true;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// An entry is in use while its owner is set and that process exists: the entry of a process
// that ended without giving it back (killed, crashed) counts as free.
inline bool actTabEntryInUse(const ActTabEntry& entry) { return processExists(entry.ownerPid); }

// Notes a change of the table's entries; the caller holds the lock.
inline void markActTabChanged(KtxcglobData& data) {
  std::atomic_ref(data.actTabGeneration).fetch_add(1, std::memory_order_release);
}

// The table's generation as it stands; 0 when the shared data cannot be had.
inline std::uint32_t actTabGeneration() {
  KtxcglobData* data = ktxcglobData();
  return data ? std::atomic_ref(data->actTabGeneration).load(std::memory_order_acquire) : 0;
}

}  // namespace merl
