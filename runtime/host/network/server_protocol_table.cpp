#include "runtime/host/network/server_protocol_table.h"

#include "platform/text/ascii_case.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/error_log.h"

void ServerProtocolTable::set(const std::string& server, const std::string& protocol) {
  const std::string upper = merl::upperCased(protocol);
  unsigned char isTcp = 0;
  if (upper == "*TCP") {
    isTcp = 1;
  } else if (upper != "*SNA") {
    if (ErrorLog* log = DdmGlobal::errorLog())
      log->write("Invalid parameter \"" + protocol +
                 "\" for NETWORK_PROTOCOL keyword, *SNA is assumed.");
  }
  std::lock_guard guard(lock_);
  entries_[server] = isTcp;
}

unsigned char ServerProtocolTable::get(const std::string& server) const {
  std::lock_guard guard(lock_);
  auto entry = entries_.find(server);
  return entry == entries_.end() ? 0 : entry->second;
}
