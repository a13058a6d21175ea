#pragma once
// The name service as the monitor of configured servers asks it: a host name to the dotted
// IPv4 address of its first result. A system named in $MERL_HOME/hosts is looked up by the
// address given there, as every connection to that system is made. Tests put a resolver of their
// own in place.

#include <functional>
#include <string>

namespace merl::daemon {

// "Host not found": the name service does not know the name.
inline constexpr int kHostNotFound = 11001;

struct HostLookup {
  int error = 0;        // 0 when resolved; else the socket error number of the failure
  std::string address;  // when resolved: the first address, dotted
};

// Looks `name` up through the resolver in place.
HostLookup lookUpHost(const std::string& name);

using HostResolver = std::function<HostLookup(const std::string& name)>;
// Makes `resolver` answer in place of the name service; null restores it. Not to be changed
// while a monitor pass runs.
void setHostResolver(HostResolver resolver);

}  // namespace merl::daemon
