#pragma once
// The process's remote-operation connections, one per location (compared exactly), each opened
// on its first use and kept until the process ends. The process-wide table is
// DdmGlobal::rocConnectionTable().
//
// Thread safety: the table takes its own lock for its list; a location's connection is opened by
// one thread while others asking for the same location wait for it (other locations do not
// wait). The connections themselves serialise their exchanges (roc_connection.h).

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/host/roc/roc_connection.h"

class RocConnectionTable {
 public:
  // Registers the ending of every table's connections at process exit (once per process; a
  // failed registration logs message 183 and is tried again by the next table).
  RocConnectionTable();
  // Ends the connections that shutdown() has not ended.
  ~RocConnectionTable();
  RocConnectionTable(const RocConnectionTable&) = delete;
  RocConnectionTable& operator=(const RocConnectionTable&) = delete;

  // The location's connection, opened now when the location has none (which may prompt for the
  // user id and password). What the opening throws goes to the caller and leaves the table as
  // it was, so the next call tries again. The connection stays usable by the caller even when
  // shutdown() ends the table's hold on it meanwhile.
  std::shared_ptr<RocConnection> connectionFor(const std::string& location);

  // Ends and removes every connection of the table (each once).
  void shutdown();

  // The number of open connections.
  std::size_t size() const;

 private:
  struct Element {
    std::mutex lock;  // held while the connection is opened; guards connection
    std::shared_ptr<RocConnection> connection;
  };

  mutable std::mutex lock_;  // guards elements_
  std::map<std::string, std::shared_ptr<Element>> elements_;
};
