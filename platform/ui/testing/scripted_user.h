#pragma once
// A user who answers modal windows for a test, one script per window in the order the windows
// come up, each run on the GUI thread through a driver. Windows beyond the scripts are left
// alone (the back end then closes them). Installed for the life of the object.

#include <functional>
#include <mutex>
#include <vector>

#include "platform/ui/back_end.h"
#include "platform/ui/testing/driver.h"

namespace merl::ui::testing {

class ScriptedUser {
 public:
  using Script = std::function<void(FrameWindow& window, Driver& driver)>;

  ScriptedUser(Driver& driver, std::vector<Script> scripts)
      : driver_(driver), scripts_(std::move(scripts)) {
    setModalUser([this](FrameWindow& window) { act(window); });
  }
  ~ScriptedUser() { setModalUser(nullptr); }
  ScriptedUser(const ScriptedUser&) = delete;
  ScriptedUser& operator=(const ScriptedUser&) = delete;

  // The resource ids of the modal windows that came up, in order.
  std::vector<unsigned long> shown() const {
    std::lock_guard guard(lock_);
    return shown_;
  }

 private:
  void act(FrameWindow& window) {
    Script script;
    {
      std::lock_guard guard(lock_);
      shown_.push_back(window.resourceId());
      if (next_ < scripts_.size()) script = scripts_[next_++];
    }
    if (script) script(window, driver_);
  }

  Driver& driver_;
  mutable std::mutex lock_;  // guards the members below
  std::vector<Script> scripts_;
  std::size_t next_ = 0;
  std::vector<unsigned long> shown_;
};

}  // namespace merl::ui::testing
