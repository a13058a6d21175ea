#pragma once
// One object of a type for the whole process. The platform layer is linked into each of the
// system's shared libraries and programs, so that a plain static is one per library: a state
// that is to be set up once per process (a check made, a folder swept) would be set up again in
// each library. The pointer here is an inline static member of a class template of default
// visibility, which the compiler makes a unique symbol and the dynamic loader binds once for the
// whole process, whatever library asks for it. T must be declared with default visibility too
// (else the member is hidden, and one per library again). The pointer is constant-initialized,
// so that a use during the static initialization of any library finds it; the object is made at
// the first use and never destroyed: threads may use it while the process ends.

#include <atomic>

namespace merl {

template <class T>
struct [[gnu::visibility("default")]] ProcessWide {
  static inline std::atomic<T*> object{nullptr};
};

template <class T>
T& processWide() {
  std::atomic<T*>& object = ProcessWide<T>::object;
  T* known = object.load(std::memory_order_acquire);
  if (known == nullptr) {
    // Two first uses at once: one object is kept, the other one made goes again.
    T* made = new T;
    if (object.compare_exchange_strong(known, made, std::memory_order_acq_rel))
      known = made;
    else
      delete made;
  }
  return *known;
}

}  // namespace merl
