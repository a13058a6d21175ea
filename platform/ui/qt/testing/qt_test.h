#pragma once
// Test fixture: Qt (on whatever platform the test runs with, offscreen in the suite) in place as
// the back end for the whole test, a driver of its widgets, and a user who answers the modal
// windows through them. `Base` is the fixture the test would have otherwise.
//
//   using ServerDialogQt = QtTest<RegistryTest>;
//   TEST_F(ServerDialogQt, ...) {
//     ScriptedUser& user = answer({[&](FrameWindow& w, Driver& d) { d.press(w, kClose); }});
//     ...
//   }

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "platform/ui/back_end.h"
#include "platform/ui/qt/testing/qt_driver.h"
#include "platform/ui/testing/scripted_user.h"

namespace merl::ui::testing {

template <class Base = ::testing::Test>
class QtTest : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    if (this->HasFatalFailure()) return;
    Backend* qt = qtBackend();
    ASSERT_NE(qt, nullptr) << "Qt back end";
    scoped_.emplace(*qt);
  }
  void TearDown() override {
    user_.reset();
    scoped_.reset();
    Base::TearDown();
  }

  // Answers the modal windows that come up from now on with the scripts, one a window in order.
  ScriptedUser& answer(std::vector<ScriptedUser::Script> scripts) {
    return user_.emplace(driver_, std::move(scripts));
  }

  QtDriver driver_;

 private:
  std::optional<ScopedBackend> scoped_;
  std::optional<ScriptedUser> user_;
};

}  // namespace merl::ui::testing
