#include "platform/ui/user_resources.h"

#include <mutex>

namespace merl::ui {

namespace {

struct UserResources {
  std::mutex lock;  // guards the members below
  std::string name;
  std::shared_ptr<const ResourceLibrary> library;  // of `name`, once loaded
};

UserResources& state() {
  static auto* resources = new UserResources;  // never destroyed: windows may ask at exit
  return *resources;
}

}  // namespace

std::string userResourceLibrary() {
  std::lock_guard guard(state().lock);
  return state().name;
}

void setUserResourceLibrary(std::string name) {
  std::lock_guard guard(state().lock);
  if (name == state().name) return;
  state().name = std::move(name);
  state().library.reset();
}

std::shared_ptr<const ResourceLibrary> userResources() {
  std::lock_guard guard(state().lock);
  if (state().name.empty()) return nullptr;
  if (!state().library) state().library = std::make_shared<const ResourceLibrary>(state().name);
  return state().library;
}

}  // namespace merl::ui
