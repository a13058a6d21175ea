// The exports as client applications and the other deliverables find them: by their plain names
// in libGWQCWVC9.so, loaded by name (the request library looks WVCC_Run_Host_Cmd up this way).
// This process holds no other copy of the library.

#include <gtest/gtest.h>

#include "platform/base/load_by_name.h"
#include "runtime/host/api/wvcc_types.h"

namespace {

class Gwqcwvc9Exports : public ::testing::Test {
 protected:
  merl::LoadedLibrary library_{"GWQCWVC9"};
};

TEST_F(Gwqcwvc9Exports, FunctionsHaveTheirPlainNames) {
  ASSERT_TRUE(library_.loaded()) << library_.error();
  for (const char* name : {"WVCC_Run_Host_Cmd",
                           "WVCC_Run_Host_Cmd_Alias",
                           "WVCC_Get_Server_CCSID",
                           "WVCC_Get_Server_CCSID_Alias",
                           "WVCC_Run_Server_Pgm",
                           "WVCC_Run_Server_Pgm_Alias",
                           "WVCR_Get_Alias_Info",
                           "WVCR_Load_RST_File",
                           "WVCC_Get_ConvTable",
                           "WVCR_Convert_BPString_To_Ccsid",
                           "WVCR_Convert_BPString_From_Ccsid",
                           "WVCR_Convert_String_To_Ccsid",
                           "WVCR_Convert_String_From_Ccsid",
                           "WVCR_Ascii_Pure_DBCS_To_Ebcdic_Ccsid",
                           "WVCR_Ascii_Pure_DBCS_From_Ebcdic_Ccsid",
                           "WVCR_Get_Workstation_Ccsid",
                           "WVCR_To_Zoned_Ascii",
                           "WVCR_To_Zoned_Ebcdic",
                           "WVCR_To_Packed_Ascii",
                           "WVCR_To_Packed_Ebcdic",
                           "WVCR_Swap_S4_Bytes",
                           "WVCR_Swap_U4_Bytes",
                           "WVCR_Swap_S2_Bytes",
                           "WVCR_Swap_U2_Bytes",
                           "WVCR_Swap_Float4_Bytes",
                           "WVCR_Swap_Float8_Bytes",
                           "WVCR_Log_Error_Message"})
    EXPECT_NE(library_.symbol(name), nullptr) << name;
}

TEST_F(Gwqcwvc9Exports, CalledByName) {
  ASSERT_TRUE(library_.loaded()) << library_.error();
  auto toHost = library_.function<int (*)(char*, int, U2)>("WVCR_Convert_String_To_Ccsid");
  ASSERT_NE(toHost, nullptr);
  char text[] = "AB";
  EXPECT_EQ(toHost(text, 3, 37), 0);
  EXPECT_STREQ(text, "\xc1\xc2");

  // No logon in this process: no host to download a conversion table from.
  auto download = library_.function<int (*)(U4, U4)>("WVCC_Get_ConvTable");
  ASSERT_NE(download, nullptr);
  EXPECT_EQ(download(37, 500), 21);
}

}  // namespace
