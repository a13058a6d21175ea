#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/merl_home.h"
#include "runtime/host/api/network_exports.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/host/network/plu_list.h"
#include "runtime/testing/error_log_file.h"
#include "runtime/testing/text_files.h"

namespace {

using wvcc::testing::writeTextFile;

std::filesystem::path serverTable() { return merl::nvkcomDir() / "GWQCTCP.TBL"; }
std::filesystem::path appcConfig() { return merl::merlHome() / "appc_systems"; }

class ServerLists : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove(serverTable());
    std::filesystem::remove(appcConfig());
    wvcc::testing::forgetPluList();
  }
};

TEST_F(ServerLists, TcpTableTakesTheFirstWordOfEachLine) {
  writeTextFile(serverTable(),
                "# TCP/IP host servers of this workstation\n"
                "SYS1\n"
                "SYS2      main order host\n"
                "\n"
                "   \t\n"
                "SYS3#behind the name\n"
                "#SYS4 commented out\n"
                "\tSYS5\r\n" +
                    std::string(5000, 'x') +
                    " a line far longer than any buffer\n"
                    "SYS6");
  EXPECT_EQ(WVCC_Get_TCP_Server_List(), "SYS1 SYS2 SYS3 SYS5 " + std::string(5000, 'x') + " SYS6");
  for (const char* name : {"SYS1", "SYS2", "SYS3", "SYS5", "SYS6"})
    EXPECT_EQ(WVCC_Get_Network_Type(name), 1) << name;
  EXPECT_EQ(WVCC_Get_Network_Type("SYS4"), 0);
}

TEST_F(ServerLists, MissingTcpTableIsAnEmptyListAndRereadEachCall) {
  const int linesBefore = wvcc::testing::errorLogCount("");
  EXPECT_EQ(WVCC_Get_TCP_Server_List(), "");
  EXPECT_EQ(wvcc::testing::errorLogCount(""), linesBefore);
  writeTextFile(serverTable(), "LATE\n");
  EXPECT_EQ(WVCC_Get_TCP_Server_List(), "LATE");
}

TEST_F(ServerLists, PluListIsFetchedOncePerProcess) {
  writeTextFile(appcConfig(), "# APPC partners\nPLU1\nPLU2  second partner\n");
  EXPECT_EQ(WVCR_getPluList(), "PLU1 PLU2");
  EXPECT_EQ(WVCC_Get_Network_Type("PLU1"), 0);
  writeTextFile(appcConfig(), "OTHER\n");
  EXPECT_EQ(WVCR_getPluList(), "PLU1 PLU2");
}

TEST_F(ServerLists, TheListReadLastDecidesTheProtocol) {
  writeTextFile(serverTable(), "BOTH\n");
  writeTextFile(appcConfig(), "BOTH\n");
  WVCC_Get_TCP_Server_List();
  WVCR_getPluList();
  EXPECT_EQ(WVCC_Get_Network_Type("BOTH"), 0);
  WVCC_Get_TCP_Server_List();
  EXPECT_EQ(WVCC_Get_Network_Type("BOTH"), 1);
}

TEST_F(ServerLists, MoreThan32SystemsAreCutToTheBufferAndFullEntriesAreBounded) {
  std::string config = "TENCHARSXY\n";  // fills its entry: no terminating zero
  std::string expected = "TENCHARSXY";
  for (int i = 1; i < 40; ++i) {
    config += "P" + std::to_string(i) + "\n";
    if (i < 32) expected += " P" + std::to_string(i);
  }
  writeTextFile(appcConfig(), config);
  EXPECT_EQ(WVCR_getPluList(), expected);
  EXPECT_EQ(WVCC_Get_Network_Type("P33"), 0);
}

TEST_F(ServerLists, QueryFailureIsLoggedAndCachedAsEmpty) {
  writeTextFile(appcConfig(), "FAR-TOO-LONG-NAME\n");  // the library refuses the configuration
  EXPECT_EQ(WVCR_getPluList(), "");
  EXPECT_EQ(wvcc::testing::errorLogCount(wvcc::messageText(204, "QueryConfiguredSystem", "3")), 1);
  writeTextFile(appcConfig(), "PLU1\n");
  EXPECT_EQ(WVCR_getPluList(), "");
}

}  // namespace
