#pragma once
// The return codes of the shadow-file cache that its users tell apart.

#include <cstdint>

namespace merl::request {

inline constexpr std::uint16_t kCacheNotAvailable = 704;
inline constexpr std::uint16_t kCacheNewShadowFile = 709;  // no failure: a new, empty shadow file
inline constexpr std::uint16_t kCacheBadRecord = 4102;
inline constexpr std::uint16_t kCacheBadData = 4103;

}  // namespace merl::request
