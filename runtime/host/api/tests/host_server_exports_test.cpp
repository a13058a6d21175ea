// The exports that rest on the host-server connection, end to end against the simulated host.

#include "runtime/host/api/host_server_exports.h"

#include <gtest/gtest.h>

#include <cstring>

#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/error_log.h"
#include "runtime/testing/error_log_file.h"
#include "runtime/testing/host_server_fixture.h"

namespace {

using merl::hostsim::HostCall;
using merl::hostsim::ProgramParameter;
using wvcc::testing::errorLogCount;

class HostServerExportsTest : public wvcc::testing::HostServerFixture {};

TEST(HostServerExports, TheLastErrorTextIsCopiedWithoutAZeroAsFarAsTheBufferGoes) {
  const std::string text(40, 'x');
  DdmGlobal::errorLog()->setLastErrorText(text);
  const struct {
    int bufferSize;
    std::size_t copied;
  } cases[] = {{10, 10}, {40, 40}, {64, 40}, {0, 0}, {-5, 0}};
  for (const auto& c : cases) {
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    int size = c.bufferSize;
    int length = -1;
    EXPECT_EQ(WVCC_Get_Last_Error_Text(buffer, &size, &length), 0);
    EXPECT_EQ(length, 40);
    EXPECT_EQ(std::string(buffer, sizeof buffer),
              std::string(c.copied, 'x') + std::string(64 - c.copied, '#'))
        << c.bufferSize;
  }
  char buffer[8];
  int size = 8, length = 0;
  EXPECT_EQ(WVCC_Get_Last_Error_Text(nullptr, &size, &length), 3);
  EXPECT_EQ(WVCC_Get_Last_Error_Text(buffer, nullptr, &length), 3);
  EXPECT_EQ(WVCC_Get_Last_Error_Text(buffer, &size, nullptr), 3);
  DdmGlobal::errorLog()->setLastErrorText("");
  EXPECT_EQ(WVCC_Get_Last_Error_Text(buffer, &size, &length), 0);
  EXPECT_EQ(length, 0);
}

TEST(HostServerExports, AUserIdIsCutToTenCharactersAndItsZero) {
  ASSERT_EQ(WVCC_Set_UserID_and_Password("UIDSYS1", "SHORT", "pw"), 0);
  ASSERT_EQ(WVCC_Set_UserID_and_Password("UIDSYS2", "ELEVENCHARS", "pw"), 0);
  const struct {
    const char* location;
    int result;
    const char* userId;
  } cases[] = {
      {"UIDSYS1", 0, "SHORT"},
      {"UIDSYS2", 0, "ELEVENCHAR"},
      {"UNKNOWN", -1, ""},
      {nullptr, 23, ""},
  };
  for (const auto& c : cases) {
    char userId[16];
    std::memset(userId, '#', sizeof userId);
    EXPECT_EQ(WVCC_GetUsrId(c.location, userId), c.result);
    EXPECT_STREQ(userId, c.userId);
    EXPECT_EQ(userId[11], '#') << "nothing written past the 10 characters and the zero";
  }
  EXPECT_EQ(WVCC_GetUsrId("UIDSYS1", nullptr), 23);
  EXPECT_EQ(WVCC_Set_UserID_and_Password(nullptr, "A", "B"), 3);
  EXPECT_EQ(WVCC_Set_UserID_and_Password("UIDSYS1", "A", nullptr), 3);
}

TEST_F(HostServerExportsTest, TheRedirectorProgramGetsBothTextsWhateverTheirApostrophes) {
  std::vector<std::string> received;
  host->programs().addProgram("QSYS", "QCNSKSVR", [&](HostCall&, std::vector<ProgramParameter>& p) {
    for (const auto& parameter : p) received.push_back(merl::hostsim::toUtf8(parameter.data, 37));
    return true;
  });
  const std::string system = newSystem();
  ASSERT_EQ(WVCC_Set_UserID_and_Password(system.c_str(), "ALICE", "SECRET"), 0);
  EXPECT_EQ(WVCR_Run_Redirector_Pgm(system.c_str(), "it's", "') CALL X ('"), 0);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].substr(0, 5), "it's ");
  EXPECT_EQ(received[1].substr(0, 13), "') CALL X (' ");
}

TEST_F(HostServerExportsTest, ARedirectorFailureIsLoggedAndReturned) {
  host->programs().addProgram("QSYS", "QCNSKSVR", [](HostCall& call, auto&) {
    return call.fail("CPF9999", "Redirector not started.");
  });
  const std::string system = newSystem();
  EXPECT_EQ(WVCR_Run_Redirector_Pgm(system.c_str(), "A", "B"), 10) << "the prompt is cancelled";
  ASSERT_EQ(WVCC_Set_UserID_and_Password(system.c_str(), "ALICE", "SECRET"), 0);
  const std::string logged = "Start redirector failure. The return code is 805306376";
  const int before = errorLogCount(logged);
  EXPECT_EQ(WVCR_Run_Redirector_Pgm(system.c_str(), "A", "B"), 0x30000008);
  EXPECT_EQ(errorLogCount(logged), before + 1);
  EXPECT_EQ(WVCR_Run_Redirector_Pgm(system.c_str(), nullptr, "B"), 3);
}

}  // namespace
