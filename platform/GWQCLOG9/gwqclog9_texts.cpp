// The texts shown and logged when a connection with a host system fails: one per transport
// failure, each with %s standing for the host system's name.

#include "platform/resource/resource_table.h"

namespace {

constexpr merl::ResourceText kTexts[] = {
    {5664, "The network is down: host %s cannot be reached."},
    {5665, "The network of host %s cannot be reached from this workstation."},
    {5666, "The network reset the connection with host %s."},
    {5667, "Host %s closed or reset the connection."},
    {5668, "Host %s did not answer in time."},
    {5669, "Host %s refused the connection. \nIts host servers may not be started."},
    {5670, "Host %s is down."},
    {5671, "Host %s cannot be reached."},
    {5672, "Host %s was not found. \nCheck the name and the hosts file."},
    {5673, "The connection with host %s failed."},
};
static_assert(merl::resourceTableSorted(kTexts));

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* merlResourceString(unsigned long id) {
  return merl::findResourceText(kTexts, id);
}
