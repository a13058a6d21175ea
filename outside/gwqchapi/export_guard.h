#pragma once
// The one frame of every export: no exception leaves the library.

#include <new>

#include "outside/gwqchapi/gwqchapi.h"

namespace merl::gwqchapi {

template <typename Fn>
int guarded(Fn&& fn) noexcept {
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    return GWQCHAPI_NO_MEMORY;
  } catch (...) {
    return GWQCHAPI_INVALID;
  }
}

}  // namespace merl::gwqchapi
