#pragma once
// The back ends that window tests run their cases on, each with its driver: headless (the model
// driven directly) and Qt on its offscreen platform (the widgets driven).

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <type_traits>

#include "platform/ui/back_end.h"
#include "platform/ui/qt/testing/qt_driver.h"

namespace merl::ui::testing {

struct TestBackend {
  std::string name;
  Backend* (*backend)();
  Driver* (*driver)();
};

inline void PrintTo(const TestBackend& backend, std::ostream* out) { *out << backend.name; }

inline Backend* headless() { return &headlessBackend(); }
inline Driver* modelDriver() {
  static ModelDriver driver;
  return &driver;
}
inline Driver* qtDriver() {
  static QtDriver driver;
  return &driver;
}

inline const TestBackend kTestBackends[] = {{"Headless", &headless, &modelDriver},
                                           {"Qt", &qtBackend, &qtDriver}};

// A test that runs on each back end: the back end is in place and its GUI thread running for the
// whole test.
class BackendTest : public ::testing::TestWithParam<TestBackend> {
 protected:
  void SetUp() override {
    backend_ = GetParam().backend();
    ASSERT_NE(backend_, nullptr) << GetParam().name << " back end";
    scoped_.emplace(*backend_);
    lease_.emplace(*backend_);
    ASSERT_TRUE(*lease_) << "no GUI thread";
  }
  void TearDown() override {
    lease_.reset();
    scoped_.reset();
  }
  Driver& driver() { return *GetParam().driver(); }
  Backend& backend() { return *backend_; }
  // Runs fn on the GUI thread and returns what it returns; a GUI thread that cannot run it
  // fails the test.
  template <class Fn>
  auto onGui(Fn&& fn) {
    auto result = callOnGuiThread(*backend_, std::forward<Fn>(fn));
    if constexpr (std::is_same_v<decltype(result), bool>) {
      EXPECT_TRUE(result) << "the GUI thread did not run it";
    } else {
      return std::move(result).value();
    }
  }

 private:
  Backend* backend_ = nullptr;
  std::optional<ScopedBackend> scoped_;
  std::optional<GuiLease> lease_;
};

inline std::string backendName(const ::testing::TestParamInfo<TestBackend>& info) {
  return info.param.name;
}

}  // namespace merl::ui::testing

#define MERL_ON_EACH_BACKEND(Suite)                                                         \
  INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::ValuesIn(merl::ui::testing::kTestBackends), \
                           merl::ui::testing::backendName)
