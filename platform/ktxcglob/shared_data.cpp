#include "platform/ktxcglob/shared_data.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

#include "platform/named/named_file_mapping.h"
#include "platform/named/named_mutex.h"

namespace {

using namespace std::chrono_literals;
namespace named = merl::named;

constexpr char kMappingName[] = "ktxcglob";
constexpr char kLockName[] = "ktxcglob.lock";

// The lock is held for a few reads and writes of the table; the bound only keeps a stopped
// holder from blocking the others for good.
constexpr auto kLockBound = 10min;

struct SharedBlock {
  std::mutex opening;  // guards the members below while they are set up
  named::NamedMutex lock;
  named::MappedView view;
  KtxcglobData* data = nullptr;
  bool detached = false;
};

// Never destroyed: threads may use the block while the process ends.
SharedBlock& block() {
  static auto* shared = new SharedBlock;
  return *shared;
}

// At a normal exit the references go, so that the last process to end removes the objects; the
// memory stays mapped for threads that still run.
void detach() {
  SharedBlock& shared = block();
  std::lock_guard guard(shared.opening);
  shared.view.closeKeepingMemory();
  shared.lock.closeKeepingMemory();
  shared.detached = true;
}

}  // namespace

KtxcglobData* ktxcglobData() {
  SharedBlock& shared = block();
  std::lock_guard guard(shared.opening);
  if (shared.data != nullptr || shared.detached) return shared.data;
  std::error_code ec;
  named::NamedMutex lock = named::NamedMutex::create(kLockName, ec);
  if (ec) return nullptr;
  // The handle is not kept: the view is a reference of its own.
  named::NamedFileMapping mapping =
      named::NamedFileMapping::create(kMappingName, sizeof(KtxcglobData), ec);
  if (ec) return nullptr;
  named::MappedView view = mapping.mapView(ec);
  // A block of another size is not ours to read.
  if (ec || view.size() != sizeof(KtxcglobData)) return nullptr;
  shared.lock = std::move(lock);
  shared.view = std::move(view);
  shared.data = reinterpret_cast<KtxcglobData*>(shared.view.data());
  std::atexit(detach);
  return shared.data;
}

int ktxcglobLock() {
  if (ktxcglobData() == nullptr) return 0;
  named::WaitResult result = block().lock.wait(kLockBound);
  return result == named::WaitResult::kSignaled || result == named::WaitResult::kAbandoned;
}

void ktxcglobUnlock() { block().lock.release(); }
