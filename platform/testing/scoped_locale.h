#pragma once
// Makes one of the test locales compiled into the build tree the user's locale for the life of
// the object (tests only; the test target defines MERL_TEST_LOCALES and depends on
// merl_test_locales). Any other name, "C" included, is looked for there as well and falls back
// as a missing locale does.

#include "platform/testing/scoped_env.h"

namespace merl::testing {

class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name)
      : locpath_("LOCPATH", MERL_TEST_LOCALES), all_("LC_ALL", name) {}

 private:
  ScopedEnv locpath_;
  ScopedEnv all_;
};

}  // namespace merl::testing
