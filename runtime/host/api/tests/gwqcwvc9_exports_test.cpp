// The host-command and alias exports are found by their plain names in libGWQCWVC9.so, as client
// applications and the request library (which looks WVCC_Run_Host_Cmd up by name) find them.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/base/merl_home.h"

namespace {

TEST(Gwqcwvc9Exports, HostCommandAndAliasExportsHaveTheirPlainNames) {
  const auto file = merl::programDir() / "libGWQCWVC9.so";
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const char* name :
       {"WVCC_Run_Host_Cmd", "WVCC_Run_Host_Cmd_Alias", "WVCC_Get_Server_CCSID",
        "WVCC_Get_Server_CCSID_Alias", "WVCC_Run_Server_Pgm", "WVCC_Run_Server_Pgm_Alias",
        "WVCR_Get_Alias_Info", "WVCR_Load_RST_File"})
    EXPECT_NE(dlsym(library, name), nullptr) << name;
  dlclose(library);
}

}  // namespace
