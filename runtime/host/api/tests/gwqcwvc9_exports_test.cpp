// The exports as client applications and the other deliverables find them: by their plain names
// in libGWQCWVC9.so, loaded by name (the request library looks WVCC_Run_Host_Cmd up this way).
// This process holds no other copy of the library.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/base/load_by_name.h"
#include "runtime/host/api/wvcc_types.h"

namespace {

// The workstation is code page 1252, whatever the environment says, before the library takes it.
[[maybe_unused]] const bool kWesternWorkstation = unsetenv("MERL_ANSI_CODEPAGE") == 0;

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

// On a single-byte workstation a string converts straight over itself;
// whatever stops a conversion must still leave the string as it was, also a byte far into a
// long string, and the bytes behind the string's zero stay as they are.
TEST_F(Gwqcwvc9Exports, SingleByteStringsConvertOrStayAsTheyWere) {
  ASSERT_TRUE(library_.loaded()) << library_.error();
  using Export = int (*)(char*, int, U2);
  auto toHost = library_.function<Export>("WVCR_Convert_String_To_Ccsid");
  auto fromHost = library_.function<Export>("WVCR_Convert_String_From_Ccsid");
  ASSERT_NE(toHost, nullptr);
  ASSERT_NE(fromHost, nullptr);
  auto repeated = [](const std::string& part, int times) {
    std::string whole;
    for (int i = 0; i < times; ++i) whole += part;
    return whole;
  };
  const std::string behind("\0zz", 3);
  struct Case {
    const char* what;
    Export convert;
    std::string buffer;
    int rc;
    std::string expected;
  };
  const Case cases[] = {
      {"a long string", toHost, repeated("AB 9", 10000) + behind, 0,
       repeated("\xc1\xc2\x40\xf9", 10000) + behind},
      {"a long string back", fromHost, repeated("\xc1\xc2\x40\xf9", 10000) + behind, 0,
       repeated("AB 9", 10000) + behind},
      {"a byte without conversion far into a long string", toHost,
       repeated("AB 9", 10000) + "\x81" + behind, 18, repeated("AB 9", 10000) + "\x81" + behind},
      {"a byte without conversion in a short string", toHost, "A\x81" + behind, 18,
       "A\x81" + behind},
      {"no zero within the buffer", toHost, "ABC", 7, "ABC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string buffer = c.buffer;
    EXPECT_EQ(c.convert(buffer.data(), static_cast<int>(buffer.size()), 37), c.rc);
    EXPECT_EQ(buffer, c.expected);
  }
}

}  // namespace
