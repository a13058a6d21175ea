#pragma once
// Which transport reaches each host server: TCP/IP or APPC.
//
// Names are kept as given and compared exactly ("sys1" and "SYS1" are two servers); a second
// entry for a name replaces the first. An unknown server counts as APPC.
// Thread-safe: the table takes its own lock.

#include <map>
#include <mutex>
#include <string>

class ServerProtocolTable {
 public:
  // Records "*TCP" (TCP/IP) or "*SNA" (APPC), compared without regard to case. Any other text is
  // logged as an invalid NETWORK_PROTOCOL value and records APPC.
  void set(const std::string& server, const std::string& protocol);
  // 1 for TCP/IP; 0 for APPC or an unknown server.
  unsigned char get(const std::string& server) const;

 private:
  mutable std::mutex lock_;  // guards entries_
  std::map<std::string, unsigned char> entries_;
};
