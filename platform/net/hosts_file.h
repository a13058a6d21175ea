#pragma once
// $MERL_HOME/hosts: where host systems are reached.
//
// Lines "NAME ADDRESS [PORT-OFFSET]"; '#' starts a comment; names compare without regard to case.
// A system is reached on each of its standard ports plus the offset, so that a test or a
// simulated host can serve a system on ports of its own choice.

#include <optional>
#include <string>

namespace merl::net {

struct HostsEntry {
  std::string address;
  long portOffset = 0;
};

// The first line for `systemName`, or nullopt when the file has none (or does not exist). Lines
// whose offset is not a number are skipped.
std::optional<HostsEntry> lookUpHostsFile(const std::string& systemName);

// The port a standard port of the system is reached on: the file's offset for the system added.
long systemPort(const std::string& systemName, long standardPort);

// Adds the line "NAME ADDRESS PORT-OFFSET" to the file, in place of every line for the same
// name; the other lines stay as they are. Throws std::runtime_error when the file cannot be
// written.
void writeHostsEntry(const std::string& systemName, const std::string& address, long portOffset);

}  // namespace merl::net
