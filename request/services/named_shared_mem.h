#pragma once
// What the request library itself needs to know of a named shared-memory block beyond the
// exported functions (declared in request/ktxcreq.h).

#include <cstddef>

namespace merl::request {

// The data bytes behind `address`, a view of this process; 0 for any other address. Readers of
// a block that another process made use it to bound what they read.
std::size_t namedSharedMemSize(const void* address);

}  // namespace merl::request
