#pragma once
// One object of a type for the whole process. The platform layer is linked into each of the
// system's shared libraries and programs, so that a plain static is one per library: a state
// that is to be set up once per process (a check made, a folder swept) would be set up again in
// each library. The object here is an inline static member of a class template of default
// visibility, which the compiler makes a unique symbol and the dynamic loader binds once for the
// whole process, whatever library asks for it. T must be declared with default visibility too
// (else the member is hidden, and one per library again). The object is never destroyed:
// threads may use it while the process ends.

namespace merl {

template <class T>
struct [[gnu::visibility("default")]] ProcessWide {
  static inline T* const object = new T;
};

template <class T>
T& processWide() {
  return *ProcessWide<T>::object;
}

}  // namespace merl
