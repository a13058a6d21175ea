#include "runtime/host/frame/ddm_global.h"

#include <mutex>
#include <new>
#include <utility>

#include "runtime/host/ddm/ddm_conversation_pool.h"
#include "runtime/host/definitions/alias_manager.h"
#include "runtime/host/definitions/definition_file_save.h"
#include "runtime/host/frame/error_log.h"
#include "runtime/host/frame/return_code_mapper.h"
#include "runtime/host/hostserver/host_server_connection_pool.h"
#include "runtime/host/network/server_protocol_table.h"
#include "runtime/host/roc/roc_connection_table.h"
#include "runtime/host/security/security_manager.h"
#include "runtime/host/translation/translation_manager.h"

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

std::atomic<ServerProtocolTable*> theServerProtocolTable{nullptr};
std::atomic<ReturnCodeMapper*> theReturnCodeMapper{nullptr};
std::atomic<HostServerConnectionPool*> theHostServerConnectionPool{nullptr};
std::atomic<DdmConversationPool*> theDdmConversationPool{nullptr};
std::atomic<ErrorLog*> theErrorLog{nullptr};
std::atomic<RocConnectionTable*> theRocConnectionTable{nullptr};
std::atomic<TranslationManager*> theTranslationManager{nullptr};
std::atomic<AliasManager*> theAliasManager{nullptr};
std::atomic<int> userCount{0};

// The security manager and the logon-file state it was read from; guarded by creationLock().
// Never destroyed, like the other singletons.
struct SecurityManagerSlot {
  std::shared_ptr<SecurityManager> manager;
  wvcc::FileStamp logonFile;
  bool firstCall = true;
};

SecurityManagerSlot& securityManagerSlot() {
  static auto* slot = new SecurityManagerSlot;
  return *slot;
}

// Counts the library itself as a user for as long as it is loaded.
DdmGlobal libraryUser;

}  // namespace

ReturnCodeMapper* DdmGlobal::returnCodeMapper() { return lazyCreate(theReturnCodeMapper); }

ErrorLog* DdmGlobal::errorLog() { return lazyCreate(theErrorLog); }

RocConnectionTable* DdmGlobal::rocConnectionTable() { return lazyCreate(theRocConnectionTable); }

TranslationManager* DdmGlobal::translationManager() {
  return lazyCreate(theTranslationManager, 257ul);
}

ServerProtocolTable* DdmGlobal::serverProtocolTable() { return lazyCreate(theServerProtocolTable); }

AliasManager* DdmGlobal::aliasMgr() { return lazyCreate(theAliasManager); }

HostServerConnectionPool* DdmGlobal::hostServerConnectionPool() {
  return lazyCreate(theHostServerConnectionPool);
}

DdmConversationPool* DdmGlobal::ddmConversationPool() { return lazyCreate(theDdmConversationPool); }

std::shared_ptr<SecurityManager> DdmGlobal::securMgr() {
  std::lock_guard guard(creationLock());
  SecurityManagerSlot& slot = securityManagerSlot();
  const wvcc::FileStamp now = wvcc::FileStamp::of(wvcc::logonFilePath());
  bool changed = false;
  if (slot.firstCall) {
    // A missing file is recorded as such, so that its first appearance counts as a change.
    slot.logonFile = now;
    slot.firstCall = false;
  } else if (now.exists && now != slot.logonFile) {
    slot.logonFile = now;
    changed = true;
  }
  if (changed || !slot.manager) {
    try {
      slot.manager = std::make_shared<SecurityManager>();
    } catch (const std::bad_alloc&) {
      slot.manager.reset();
    }
  }
  return slot.manager;
}

DdmGlobal::DdmGlobal() { initCounter(); }

void DdmGlobal::initCounter() { userCount.fetch_add(1); }

DdmGlobal::~DdmGlobal() {
  if (userCount.fetch_sub(1) == 1) endAll();
}

void DdmGlobal::endAll() {
  // Nothing is deleted: threads the program did not end may still convert, log or sign on while
  // static termination runs. The connections end their host sessions (what the exit routine
  // left), and the error log's closing line follows what they log.
  if (HostServerConnectionPool* pool = theHostServerConnectionPool.load()) pool->shutdown();
  if (DdmConversationPool* pool = theDdmConversationPool.load()) pool->shutdown();
  if (RocConnectionTable* table = theRocConnectionTable.load()) table->shutdown();
  if (ErrorLog* log = theErrorLog.load()) log->end();
}
