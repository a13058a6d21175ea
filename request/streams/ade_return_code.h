#pragma once
// Return codes of the request library's exported functions.

#include <cstdint>

namespace merl::request {

enum AdeReturnCode : std::uint16_t {
  kAdeOk = 0,
  kAdeTransportFailed = 133,  // the channel or the daemon transport failed
  kAdeTranslationFailed = 328,
  kAdeAliasNotSetUp = 333,  // the daemon did not set a daemon-served alias up
};

}  // namespace merl::request
