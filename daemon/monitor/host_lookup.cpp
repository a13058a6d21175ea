#include "daemon/monitor/host_lookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/net/hosts_file.h"
#include "platform/net/winsock_error.h"

namespace merl::daemon {

namespace {

HostLookup resolve(const std::string& name) {
  const auto entry = merl::net::lookUpHostsFile(name);
  const std::string& target = entry ? entry->address : name;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* results = nullptr;
  if (const int code = ::getaddrinfo(target.c_str(), nullptr, &hints, &results); code != 0)
    return {merl::net::winsockResolverError(code), {}};
  HostLookup lookup;
  char text[INET_ADDRSTRLEN] = {};
  if (results != nullptr && results->ai_addr != nullptr) {
    const auto* address = reinterpret_cast<const sockaddr_in*>(results->ai_addr);
    if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr)
      lookup.address = text;
  }
  ::freeaddrinfo(results);
  return lookup;
}

HostResolver& boundResolver() {
  static HostResolver resolver;
  return resolver;
}

}  // namespace

HostLookup lookUpHost(const std::string& name) {
  if (const HostResolver& resolver = boundResolver()) return resolver(name);
  return resolve(name);
}

void setHostResolver(HostResolver resolver) { boundResolver() = std::move(resolver); }

}  // namespace merl::daemon
