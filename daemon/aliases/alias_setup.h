#pragma once
// The set-up of a daemon-served alias before the daemon runs requests for it, and the failure
// mark that tells a requester that the daemon could not serve it.
// The set-up signs on, asks the host's CCSID, its double-byte flag and the user's profile, fixes
// the host job's inquiry replies and points the host's STRMERL defaults at this workstation.
// Tests of the daemon's messages may put a set-up of their own in its place.

#include <cstdint>
#include <functional>

#include "common/active_server_table.h"

// 0 when the alias is set up; 133 when it is not active, not daemon-served, "LOCAL" or blank;
// 5 when the set-up failed (the alias is then marked failed with 5).
int SrvAliasSetup(const char* alias);

// Tells the run-time library the protocol of the alias's host: "*SNA" for APPC, else "*TCP".
// 0; 133 refused (logged); 32752 the alias is not active.
int setProtocol(const char* alias);

// Sets the entry's setupState to `state` and its hostCcsid to 0 (the alias counts as not set up,
// so the next request sets it up again); returns `state`.
int SrvMarkAliasFailed(ActTabEntry* entry, int state);

// SrvMarkAliasFailed on the alias's entry, under the table's lock, when the alias is still active;
// returns `state`.
int markAliasFailed(const char* alias, int state);

namespace merl::daemon {

// Makes `setup` run in place of SrvAliasSetup's own work; null restores it. Set before the
// daemon's window handles messages.
void setAliasSetup(std::function<int(const char* alias)> setup);

// Marks that the alias's work for `requester` (the thread id that names its blocks) could not be
// brought about: its XCB's failedRequester, which ends the requester's wait for it.
void markFailedRequester(const char* alias, std::uint64_t requester);

// Keeps the run-time library's last connection failure, which a host call for the alias has just
// met, as the alias's reason: a set-up that then fails the same way gives it to the requester.
void recordHostFailure(const char* alias);

}  // namespace merl::daemon
