#include "platform/ui/models/list_windows.h"

#include <map>
#include <mutex>

namespace merl::ui {

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::uint32_t, ListBox*> boxes;
  std::uint32_t last = 0;
};

Registry& registry() {
  static Registry theRegistry;
  return theRegistry;
}

}  // namespace

std::uint32_t registerListWindow(ListBox& box) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  do {
    ++r.last;
  } while (r.last == 0 || r.boxes.count(r.last) != 0);
  r.boxes.emplace(r.last, &box);
  return r.last;
}

void unregisterListWindow(std::uint32_t handle) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.boxes.erase(handle);
}

ListBox* listWindow(std::uint32_t handle) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  const auto found = r.boxes.find(handle);
  return found == r.boxes.end() ? nullptr : found->second;
}

}  // namespace merl::ui
