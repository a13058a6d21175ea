#pragma once
// The next piece of a member read, fetched by the alias's worker while the requester still takes
// the piece it was just given. A member read comes back one reply area per call, and the
// requester asks for the next piece ("*NO", with the records it has) only when it has taken the
// last; without this the host's round trips for every piece would stand between the two.
//
// One piece is kept per alias (its requests run one after the other on the alias's thread). It
// answers a request only when that request would make exactly the call that fetched it: the same
// requester's reply block, the same host address and the same parameter bytes. Any other request
// of the alias drops it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace merl::daemon {

struct DispatcherCall;

// What identifies the call of a kept piece besides its parameters.
struct ReadAheadKey {
  std::string alias;
  std::uint32_t replyThreadId = 0;
  std::string programName;
  std::string address;
  bool operator==(const ReadAheadKey&) const = default;
};

// Keeps `replyArea` as the answer of `call` (its parameter area as it was before the call).
void keepReadAhead(const ReadAheadKey& key, std::vector<std::uint8_t> callArea,
                   std::span<const std::uint8_t> replyArea);

// Takes the alias's kept piece when it answers `call` (not yet made) for `key`; drops whatever
// the alias kept either way.
std::optional<std::vector<std::uint8_t>> takeReadAhead(const ReadAheadKey& key,
                                                       const DispatcherCall& call);

// Drops the alias's kept piece.
void dropReadAhead(const std::string& alias);

// The number of records of a member read's reply area and whether its end record is among them;
// nullopt when a length passes the area.
struct AreaRecords {
  std::uint32_t count = 0;
  bool ended = false;
};
std::optional<AreaRecords> countAreaRecords(std::span<const std::uint8_t> area);

}  // namespace merl::daemon
