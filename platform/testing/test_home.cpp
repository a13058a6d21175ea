// Linked into every test program: before any test runs, MERL_HOME and MERL_SHM_DIR point into a
// fresh temporary directory of this process, so that no test reads or writes the user's own
// files or meets another test program's named objects. The directory is removed at the end. No
// test reaches the user's display either: windows are headless unless a test puts the Qt back
// end in place itself (on Qt's offscreen platform).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

class TestHome : public ::testing::Environment {
 public:
  TestHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "merl-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    std::filesystem::create_directories(root_ / "home");
    std::filesystem::create_directories(root_ / "shm");
    setenv("MERL_HOME", (root_ / "home").c_str(), 1);
    setenv("MERL_SHM_DIR", (root_ / "shm").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("MERL_UI");
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

 private:
  std::filesystem::path root_;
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
