#include "runtime/host/frame/ddm_global.h"

#include <mutex>
#include <new>
#include <utility>

#include "runtime/host/frame/error_log.h"
#include "runtime/host/frame/return_code_mapper.h"
#include "runtime/host/translation/translation_manager.h"
#include "runtime/host/network/server_protocol_table.h"

namespace {

// One lock for every creation. It is recursive because a constructor may reach another singleton
// (most reach the error log). It is never destroyed, so that singletons can still be reached
// while the process exits.
std::recursive_mutex& creationLock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

template <class T, class... Args>
T* lazyCreate(std::atomic<T*>& slot, Args&&... args) {
  if (T* existing = slot.load(std::memory_order_acquire)) return existing;
  std::lock_guard guard(creationLock());
  T* object = slot.load(std::memory_order_relaxed);
  if (!object) {
    object = new (std::nothrow) T(std::forward<Args>(args)...);
    slot.store(object, std::memory_order_release);
  }
  return object;
}

template <class T>
void release(std::atomic<T*>& slot) {
  delete slot.exchange(nullptr, std::memory_order_acq_rel);
}

std::atomic<ServerProtocolTable*> theServerProtocolTable{nullptr};
std::atomic<ReturnCodeMapper*> theReturnCodeMapper{nullptr};
std::atomic<ErrorLog*> theErrorLog{nullptr};
std::atomic<TranslationManager*> theTranslationManager{nullptr};
std::atomic<int> userCount{0};

// Counts the library itself as a user for as long as it is loaded.
DdmGlobal libraryUser;

}  // namespace

ReturnCodeMapper* DdmGlobal::returnCodeMapper() { return lazyCreate(theReturnCodeMapper); }

ErrorLog* DdmGlobal::errorLog() { return lazyCreate(theErrorLog); }

TranslationManager* DdmGlobal::translationManager() {
  return lazyCreate(theTranslationManager, 257ul);
}
ServerProtocolTable* DdmGlobal::serverProtocolTable() { return lazyCreate(theServerProtocolTable); }

DdmGlobal::DdmGlobal() { initCounter(); }

void DdmGlobal::initCounter() { userCount.fetch_add(1); }

DdmGlobal::~DdmGlobal() {
  if (userCount.fetch_sub(1) == 1) releaseAll();
}

void DdmGlobal::releaseAll() {
  std::lock_guard guard(creationLock());
  // Deletion order: server protocol table, return-code mapper, host-server connection pool, DDM
  // conversation pool, ROC connection table, translation manager, alias manager, security
  // manager, and the error log last, so that its closing line follows what the others log.
  release(theServerProtocolTable);
  release(theReturnCodeMapper);
  release(theTranslationManager);
  release(theErrorLog);
}
