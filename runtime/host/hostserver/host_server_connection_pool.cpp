#include "runtime/host/hostserver/host_server_connection_pool.h"

#include <cstdlib>

#include "runtime/host/frame/message_text.h"
#include "runtime/host/hostserver/host_server_connection.h"

namespace {

constexpr unsigned long kAtExitFailedMessage = 183;

}  // namespace

std::atomic<HostServerConnectionPool*> HostServerConnectionPool::registered_{nullptr};

HostServerConnectionPool::HostServerConnectionPool() {
  registered_ = this;
  if (const int result = std::atexit(&HostServerConnectionPool::cleanupAtExit); result != 0)
    wvcc::logMessageText(kAtExitFailedMessage, std::to_string(result).c_str());
}

HostServerConnectionPool::~HostServerConnectionPool() {
  HostServerConnectionPool* self = this;
  registered_.compare_exchange_strong(self, nullptr);
  deleteConnections();
}

HostServerConnection* HostServerConnectionPool::connectionFor(const std::string& systemName) {
  std::shared_ptr<Slot> slot;
  {
    std::lock_guard guard(lock_);
    std::shared_ptr<Slot>& entry = slots_[systemName];
    if (!entry) entry = std::make_shared<Slot>();
    slot = entry;
  }
  std::lock_guard guard(slot->lock);
  if (!slot->connection)
    slot->connection = std::make_unique<HostServerConnection>(systemName.c_str());
  return slot->connection.get();
}

void HostServerConnectionPool::deleteConnections() {
  std::map<std::string, std::shared_ptr<Slot>> taken;
  {
    std::lock_guard guard(lock_);
    taken.swap(slots_);
  }
  for (auto& [name, slot] : taken) {
    std::unique_ptr<HostServerConnection> connection;
    {
      std::lock_guard guard(slot->lock);
      connection = std::move(slot->connection);
    }
    connection.reset();  // ends the session outside the slot's lock
  }
}

void HostServerConnectionPool::cleanupAtExit() {
  if (HostServerConnectionPool* pool = registered_.load()) pool->deleteConnections();
}
