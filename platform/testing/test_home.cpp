// Linked into every test program: before any test runs, MERL_HOME and MERL_SHM_DIR point into a
// fresh temporary directory of this process, so that no test reads or writes the user's own
// files or meets another test program's named objects. The directory is removed at the end. No
// test reaches the user's display either: windows are headless unless a test puts the Qt back
// end in place itself (on Qt's offscreen platform).

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/testing/run_home.h"

namespace {

class TestHome : public ::testing::Environment {
 public:
  TestHome() {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("MERL_UI");
  }
  void TearDown() override { home_.remove(); }

 private:
  merl::testing::RunHome home_{"merl-test"};
};

// Registered at static initialisation so that it is in place before main() and before any
// static object of the code under test reads the environment.
[[maybe_unused]] ::testing::Environment* const kTestHome =
    ::testing::AddGlobalTestEnvironment(new TestHome);

}  // namespace

// The C library leaks the search path it builds from LOCPATH on every newlocale() call; the
// tests set LOCPATH to reach the locales compiled into the build tree.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:__argz_add_sep\n";
}
