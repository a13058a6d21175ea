#pragma once
// The stop steps of a server shutdown. Each takes the server's name as registered rather than a
// pointer to its entry: opening the channel can wait, and a removal meanwhile moves the entries.

#include <string>

namespace merl::registry {

// Opens the client end of the server's channel and, when it opens, asks the server side to shut
// down, closes it and frees the server's entry where it stands (no compaction, the counter kept).
// Without a channel nothing changes. Always 8.
int smsStopServer(const std::string& name);

// smsStopServer; always 1.
int smsShutdownServer(const std::string& name);

// Probes whether a client holds the server's channel; the answer is not used. Always 1.
int smsServerBusy(const std::string& name);

}  // namespace merl::registry
