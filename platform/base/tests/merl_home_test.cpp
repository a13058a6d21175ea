#include "platform/base/merl_home.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/testing/scoped_env.h"

namespace {

using merl::testing::ScopedEnv;

TEST(MerlHome, TakenFromTheEnvironmentFirst) {
  ScopedEnv home("MERL_HOME", "/x/merl");
  EXPECT_EQ(merl::merlHome(), "/x/merl");
  EXPECT_EQ(merl::nvkcomDir(), "/x/merl/NVKCOM");
  EXPECT_EQ(merl::settingsDir(), "/x/merl/settings");
}

TEST(MerlHome, FallsBackToXdgDataHomeThenHome) {
  ScopedEnv home("MERL_HOME", nullptr);
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/data");
    EXPECT_EQ(merl::merlHome(), "/data/merl");
  }
  ScopedEnv xdg("XDG_DATA_HOME", nullptr);
  ScopedEnv user("HOME", "/home/u");
  EXPECT_EQ(merl::merlHome(), "/home/u/.local/share/merl");
}

TEST(MerlHome, ProgramFileIsThisTestProgram) {
  EXPECT_EQ(merl::programFile().filename(), "platform_base_test");
  EXPECT_EQ(merl::programDir(), merl::programFile().parent_path());
}

}  // namespace
