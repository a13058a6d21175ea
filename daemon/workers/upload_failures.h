#pragma once
// The uploads that failed: a piece of a requester's upload for an alias that was not written
// marks that upload failed, so that the request that would use it (the requester's next request
// for the alias) reaches no host program, which would see a partial upload. Any thread.

#include <cstdint>
#include <string>

namespace merl::daemon {

// Marks the upload of `requester` (the thread id that names its blocks) for `alias` failed and
// sets the alias's setupState to 133 when it is active (the requester reads it after its send).
// With `requesterTold` (the requester learns of the failed piece at once and ends its upload
// itself) only the alias is marked: the requester's next request is its own again.
void failUpload(const std::string& alias, std::uint64_t requester, bool requesterTold = false);

// True when the requester's upload for the alias was marked failed; the mark goes.
bool takeUploadFailure(const std::string& alias, std::uint64_t requester);

}  // namespace merl::daemon
