#include "runtime/host/roc/roc_connection_table.h"

#include <cstdlib>
#include <set>
#include <vector>

#include "runtime/host/frame/message_text.h"

namespace {

constexpr unsigned long kExitRegistrationFailed = 183;

// The tables alive in the process, whose connections the exit routine ends; never destroyed, so
// that the exit routine can still reach it.
struct LiveTables {
  std::mutex lock;  // guards tables and registered
  std::set<RocConnectionTable*> tables;
  bool registered = false;
};

LiveTables& liveTables() {
  static auto* live = new LiveTables;
  return *live;
}

void endAllAtExit() {
  std::vector<RocConnectionTable*> tables;
  {
    std::lock_guard guard(liveTables().lock);
    tables.assign(liveTables().tables.begin(), liveTables().tables.end());
  }
  for (RocConnectionTable* table : tables) table->shutdown();
}

}  // namespace

RocConnectionTable::RocConnectionTable() {
  LiveTables& live = liveTables();
  std::lock_guard guard(live.lock);
  live.tables.insert(this);
  if (!live.registered) {
    if (const int result = std::atexit(endAllAtExit); result != 0) {
      wvcc::logMessageText(kExitRegistrationFailed, std::to_string(result).c_str());
    } else {
      live.registered = true;
    }
  }
}

RocConnectionTable::~RocConnectionTable() {
  {
    LiveTables& live = liveTables();
    std::lock_guard guard(live.lock);
    live.tables.erase(this);
  }
  shutdown();
}

std::shared_ptr<RocConnection> RocConnectionTable::connectionFor(const std::string& location) {
  std::shared_ptr<Element> element;
  {
    std::lock_guard guard(lock_);
    auto& slot = elements_[location];
    if (!slot) slot = std::make_shared<Element>();
    element = slot;
  }
  // Opening may prompt the user and wait on the host: only this location's callers wait for it.
  std::lock_guard guard(element->lock);
  if (!element->connection) element->connection = std::make_shared<RocConnection>(location.c_str());
  return element->connection;
}

void RocConnectionTable::shutdown() {
  std::vector<std::shared_ptr<Element>> elements;
  {
    std::lock_guard guard(lock_);
    for (auto& [location, element] : elements_) elements.push_back(element);
    elements_.clear();
  }
  for (auto& element : elements) {
    std::shared_ptr<RocConnection> connection;
    {
      std::lock_guard guard(element->lock);
      connection.swap(element->connection);
    }
    // Ends the conversation now, unless a caller still holds the connection; then when it lets go.
    connection.reset();
  }
}

std::size_t RocConnectionTable::size() const {
  std::vector<std::shared_ptr<Element>> elements;
  {
    std::lock_guard guard(lock_);
    for (const auto& [location, element] : elements_) elements.push_back(element);
  }
  std::size_t open = 0;
  for (auto& element : elements) {
    std::lock_guard guard(element->lock);
    open += element->connection != nullptr;
  }
  return open;
}
