// The shared library exports the names its users link against, and loads no other deliverable.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/base/merl_home.h"
#include "utility/environment/util_process.h"

namespace {

TEST(KtxutlppExports, PlainAndClassNamesAreExported) {
  const auto file = merl::programDir() / "libKTXUTLPP.so";
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const char* name :
       {"UtilGetEnv", "UtilSetEnv", "UtilGetIniDir", "UtilGetShrDir", "UtilGetTmpDir", "System",
        "_ZN11MERLProfile7keyLeftE", "_ZN11MERLProfileC1EPKcS1_RKi",
        "_ZN11MERLProfile22saveDialogPositionSizeEPKcRKN4merl2ui9RectangleE",
        "_ZN11MERLProcessC1Ev", "_Z14isModuleLoadedPKc", "_Z20UtilSetFileHasNoCRLFPKc",
        "_Z16UtilStartProcess13UtilProcesses"})
    EXPECT_NE(dlsym(library, name), nullptr) << name;
  // Internal helpers stay hidden.
  EXPECT_EQ(
      dlsym(library,
            "_ZN4merl7utility11tidySettingENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"),
      nullptr);
  for (const char* deliverable : {"GWQCWVC9", "ktxccdlg", "ktxcreq", "L4MERL"})
    EXPECT_EQ(isModuleLoaded(deliverable), 0) << deliverable;
  EXPECT_EQ(isModuleLoaded("KTXUTLPP"), 1);
  EXPECT_EQ(isModuleLoaded(file.c_str()), 1);
  dlclose(library);
}

TEST(IsModuleLoaded, NamesPathsAndVersions) {
  EXPECT_EQ(isModuleLoaded("c"), 1);  // libc.so.6
  EXPECT_EQ(isModuleLoaded("libc.so.6"), 1);
  EXPECT_EQ(isModuleLoaded("libc.so"), 1);
  EXPECT_EQ(isModuleLoaded("libc.so.6.1"), 0);
  EXPECT_EQ(isModuleLoaded("NO_SUCH_MODULE"), 0);
  EXPECT_EQ(isModuleLoaded(""), 0);
  EXPECT_EQ(isModuleLoaded(nullptr), 0);
  EXPECT_EQ(isModuleLoaded(merl::programFile().filename().c_str()), 1);  // the program itself
}

}  // namespace
