// A user of libKTXUTLPP.so as the other deliverables are: linked against the shared library,
// calling inherited store operations and catching the store's errors thrown inside it.

#include <gtest/gtest.h>

#include "utility/settings/merl_profile.h"
#include "utility/environment/util_env.h"

namespace {

TEST(KtxutlppSharedLibrary, StoreWorksThroughTheLibrary) {
  UtilSetEnv("MERLTMPDIR", "/var/tmp/merl/");
  char buffer[32];
  ASSERT_EQ(UtilGetTmpDir(buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "/var/tmp/merl");

  MERLProfile root(nullptr, "KTXCMERL.INI", 0);
  EXPECT_EQ(root.textWithKey("merltmpdir", "Environment"), "/var/tmp/merl/");
  // Thrown inside the shared library, caught here by its type.
  EXPECT_THROW(UtilSetFileHasNoCRLF(nullptr), merl::ProfileError);
  EXPECT_THROW(root.textWithKey("absent", "Environment"), merl::ProfileError);
}

}  // namespace
