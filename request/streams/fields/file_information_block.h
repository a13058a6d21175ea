#pragma once
// The conversions of the file information block (FIB, request/ktxcreq.h) from and to a stream of
// items. The bounded reader serves AdeGetFIB, whose stream has no stated length, and every
// caller that knows the length of what it holds.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "request/ktxcreq.h"

namespace merl::request {

// Reads the items of `mask` from the `size` bytes at `stream` into `fib` (texts pointing into the
// stream) and returns the bytes consumed; nothing when the stream ends before an item does (the
// fields of the items before it are filled). With `size` unbounded (SIZE_MAX) the stream is
// trusted to hold every item.
std::optional<std::uint32_t> readFib(std::uint32_t mask, const char* stream, std::size_t size,
                                     FIB& fib);

}  // namespace merl::request
