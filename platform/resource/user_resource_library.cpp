#include "platform/resource/user_resource_library.h"

#include <mutex>

namespace merl {
namespace {

struct Current {
  std::mutex mutex;  // guards name
  std::string name;
};

Current& current() {
  static Current* const theCurrent = new Current;  // used until the process ends
  return *theCurrent;
}

}  // namespace

std::string userResourceLibrary() {
  std::lock_guard lock(current().mutex);
  return current().name;
}

void setUserResourceLibrary(const std::string& name) {
  std::lock_guard lock(current().mutex);
  current().name = name;
}

}  // namespace merl
