#include "runtime/host/network/server_protocol_table.h"

#include <gtest/gtest.h>

#include "runtime/host/api/network_exports.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/testing/error_log_file.h"

namespace {

const char* const kInvalidLine = "\" for NETWORK_PROTOCOL keyword, *SNA is assumed.";

TEST(ServerProtocolTable, ProtocolTextsAndTheirFlags) {
  struct Case {
    const char* protocol;
    unsigned char flag;
    bool logged;
  };
  const Case cases[] = {
      {"*TCP", 1, false}, {"*tcp", 1, false}, {"*Tcp", 1, false}, {"*SNA", 0, false},
      {"*sna", 0, false}, {"TCP", 0, true},   {"*TCP ", 0, true}, {"", 0, true},
  };
  for (const Case& c : cases) {
    ServerProtocolTable table;
    table.set("SYS1", "*TCP");  // an invalid text replaces an earlier TCP/IP entry with APPC
    const int before = wvcc::testing::errorLogCount(kInvalidLine);
    table.set("SYS1", c.protocol);
    EXPECT_EQ(table.get("SYS1"), c.flag) << '"' << c.protocol << '"';
    EXPECT_EQ(wvcc::testing::errorLogCount(kInvalidLine) - before, c.logged ? 1 : 0)
        << '"' << c.protocol << '"';
  }
}

TEST(ServerProtocolTable, InvalidProtocolLineQuotesTheCallersText) {
  ServerProtocolTable table;
  table.set("SYS1", "tcp/ip");
  EXPECT_EQ(wvcc::testing::errorLogCount(
                " Invalid parameter \"tcp/ip\" for NETWORK_PROTOCOL keyword, *SNA is assumed."),
            1);
}

TEST(ServerProtocolTable, NamesAreExactKeysAndUnknownIsAppc) {
  ServerProtocolTable table;
  table.set("sys1", "*TCP");
  EXPECT_EQ(table.get("sys1"), 1);
  EXPECT_EQ(table.get("SYS1"), 0);
  EXPECT_EQ(table.get("sys1 "), 0);
  table.set("SYS1", "*TCP");
  table.set("sys1", "*SNA");  // the last write wins
  EXPECT_EQ(table.get("sys1"), 0);
  EXPECT_EQ(table.get("SYS1"), 1);
}

TEST(NetworkExports, SetAndGetThroughTheSingleton) {
  WVCC_Set_Network_Type("HOSTA", "*tcp");
  EXPECT_EQ(WVCC_Get_Network_Type("HOSTA"), 1);
  EXPECT_EQ(DdmGlobal::serverProtocolTable()->get("HOSTA"), 1);
  char server[] = "HOSTA";
  char protocol[] = "*SNA";
  EXPECT_EQ(WVCC_Set_Server_Protocol(server, protocol), 0);
  EXPECT_EQ(WVCC_Get_Network_Type("HOSTA"), 0);
  EXPECT_EQ(WVCC_Get_Network_Type("NEVER-SET"), 0);
}

TEST(NetworkExports, NullArgumentsAreRefusedNotFollowed) {
  char protocol[] = "*TCP";
  EXPECT_EQ(WVCC_Set_Server_Protocol(nullptr, protocol), 20);
  EXPECT_EQ(WVCC_Set_Server_Protocol(protocol, nullptr), 20);
  EXPECT_EQ(WVCC_Get_Network_Type(nullptr), 0);
  WVCC_Set_Network_Type(nullptr, "*TCP");
  WVCC_Set_Network_Type("HOSTB", nullptr);
  EXPECT_EQ(WVCC_Get_Network_Type("HOSTB"), 0);
}

}  // namespace
