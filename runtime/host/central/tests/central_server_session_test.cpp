// Conversion table downloads end to end: WVCC_Get_ConvTable against the simulated host's central
// server on loopback.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "hostsim/host/host_sim.h"
#include "hostsim/base/host_text.h"
#include "platform/base/byte_order.h"
#include "platform/base/merl_home.h"
#include "platform/net/hosts_file.h"
#include "platform/testing/wait_until.h"
#include "platform/ui/testing/scripted_logon_prompt.h"
#include "runtime/host/api/conversion_table_exports.h"
#include "runtime/host/api/network_exports.h"
#include "runtime/host/conversation/conversation_libraries.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/error_log.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/host/hostserver/connection_texts.h"
#include "runtime/host/security/security_manager.h"
#include "runtime/testing/error_log_file.h"

namespace {

namespace fs = std::filesystem;
using merl::hostsim::HostSim;
using merl::hostsim::HostSimOptions;
using merl::ui::ScopedLogonPrompt;
using merl::ui::ScriptedLogonPrompt;
using wvcc::testing::errorLogCount;
using Bytes = std::vector<unsigned char>;

constexpr const char* kSystem = "CENTRAL1";
constexpr const char* kNoHostText =
    "CPXL: No host name configured for TCP/IP was found. Conversion table cannot be downloaded.";

Bytes fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int openDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// The last credentials are for `system`: the next download goes to it and signs on with them.
void logOn(const std::string& system, const std::string& userId, const std::string& password) {
  std::shared_ptr<SecurityManager> security = DdmGlobal::securMgr();
  ASSERT_TRUE(security);
  security->setUserPwd(system, userId, password);
  SecurityManager::setTempUid("");
  SecurityManager::setTempPwd("");
  std::string u, p;
  security->RequestUidPwd(system, u, p);
  ASSERT_EQ(SecurityManager::rmtLoc(), system);
}

class CentralServerSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("LMRGDIR", dataDir().c_str(), 1);
    fs::remove_all(dataDir());
    fs::create_directories(dataDir() / "ZR6TBL");
    fs::remove(hostLog());
    HostSimOptions options;
    options.users = {{"ALICE", "SECRET"}, {"AB#1", "PW#1X"}};
    options.logFile = hostLog();
    host_ = HostSim::startOnFreeOffset(options);
    merl::net::writeHostsEntry(kSystem, "127.0.0.1", host_->portOffset());
    WVCC_Set_Network_Type(kSystem, "*TCP");
    logOn(kSystem, "alice", "secret");
  }

  static fs::path dataDir() { return merl::merlHome() / "data"; }
  static fs::path hostLog() { return merl::merlHome() / "hostsim.log"; }
  static fs::path tablePath(const char* name = "002501F4.tbl") {
    return dataDir() / "ZR6TBL" / name;
  }

  // The lines of the simulated host's log that contain `text`.
  static int hostLogCount(const std::string& text) {
    std::ifstream in(hostLog());
    int count = 0;
    for (std::string line; std::getline(in, line);) count += line.find(text) != std::string::npos;
    return count;
  }

  static std::string lastErrorText() { return DdmGlobal::errorLog()->lastErrorText(); }

  // The file the simulated host's table for 37 -> 500 makes: the item length and code point in
  // the workstation's byte order, then the 256 table bytes.
  static Bytes expectedTableFile() {
    std::array<std::uint8_t, 256> identity;
    std::iota(identity.begin(), identity.end(), 0);
    const auto table = merl::hostsim::conversionTable(37, 500, identity);
    Bytes file(6);
    merl::putU32LE(file.data(), 262);
    merl::putU16LE(file.data() + 4, 0x0004);
    file.insert(file.end(), table->begin(), table->end());
    return file;
  }

  std::unique_ptr<HostSim> host_;
  std::shared_ptr<ScriptedLogonPrompt> prompt_ = std::make_shared<ScriptedLogonPrompt>();
  ScopedLogonPrompt scopedPrompt_{prompt_};
};

TEST_F(CentralServerSessionTest, DownloadWritesTheHostsTableAndEndsTheSession) {
  ASSERT_EQ(WVCC_Get_ConvTable(37, 500), 0);
  EXPECT_EQ(fileBytes(tablePath()), expectedTableFile());
  EXPECT_TRUE(prompt_->shown().empty()) << "the last logon's credentials are used";
  EXPECT_EQ(hostLogCount("central connected"), 1);
  EXPECT_EQ(hostLogCount("sign-on of ALICE: 0/0"), 1);
  EXPECT_EQ(hostLogCount("conversion table 37 -> 500"), 1);
  EXPECT_TRUE(merl::testing::waitUntil([] { return hostLogCount("central end of session") == 1; }));

  // Every download signs on afresh; the file is replaced.
  ASSERT_EQ(WVCC_Get_ConvTable(37, 500), 0);
  EXPECT_EQ(hostLogCount("central connected"), 2);
  EXPECT_EQ(fileBytes(tablePath()), expectedTableFile());
}

TEST_F(CentralServerSessionTest, SignOnValuesGoThroughTheFixedTable) {
  // Lower case on the workstation; the host knows the user as AB#1 (c1 c2 7b f1) and checks the
  // substitute made from PW#1X.
  logOn(kSystem, "ab#1", "pw#1x");
  ASSERT_EQ(WVCC_Get_ConvTable(37, 500), 0);
  EXPECT_EQ(hostLogCount("sign-on of AB#1: 0/0"), 1);
}

TEST_F(CentralServerSessionTest, AnyRefusedSignOnPromptsAgainAndReconnects) {
  const struct {
    const char* fault;  // empty: the wrong password itself is refused
    const char* codes;
  } cases[] = {{"", "3/11"},
               {"server=central refuse=3/13 times=1", "3/13"},  // no password change here
               {"server=central refuse=2/1 times=1", "2/1"},
               {"server=central refuse=4/0 times=1", "4/0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codes);
    fs::remove(tablePath());
    if (*c.fault) {
      host_->faults().add(c.fault);
      logOn(kSystem, "ALICE", "SECRET");
    } else {
      logOn(kSystem, "ALICE", "WRONG");
    }
    const int connections = hostLogCount("central connected");
    const std::size_t logons = prompt_->logons().size();
    prompt_->answerOk();                   // the box that says the logon was refused
    prompt_->answerOk("ALICE", "SECRET");  // the logon dialog
    ASSERT_EQ(WVCC_Get_ConvTable(37, 500), 0);
    EXPECT_EQ(fileBytes(tablePath()), expectedTableFile());
    ASSERT_EQ(prompt_->logons().size(), logons + 1);
    EXPECT_EQ(prompt_->logons().back().location, kSystem);
    EXPECT_EQ(prompt_->logons().back().userId, "ALICE") << "the refused user id is offered";
    EXPECT_EQ(hostLogCount("sign-on of ALICE: " + std::string(c.codes)), 1);
    EXPECT_EQ(hostLogCount("central connected"), connections + 2) << "a new connection";
  }
}

TEST_F(CentralServerSessionTest, CancelledPromptEndsTheDownloadAndItsConnection) {
  logOn(kSystem, "ALICE", "WRONG");
  const int descriptors = openDescriptors();
  const int cancels = errorLogCount(wvcc::messageText(129));
  const int exceptions = errorLogCount("DdmSmgrLogonCancel");
  prompt_->answerOk();
  prompt_->answerCancel();
  EXPECT_EQ(WVCC_Get_ConvTable(37, 500), 3);
  EXPECT_EQ(prompt_->logons().size(), 1u);
  EXPECT_EQ(errorLogCount(wvcc::messageText(129)), cancels + 1);
  EXPECT_EQ(errorLogCount("DdmSmgrLogonCancel"), exceptions + 1);
  EXPECT_EQ(hostLogCount("central connected"), 1);
  EXPECT_FALSE(fs::exists(tablePath()));
  EXPECT_TRUE(merl::testing::waitUntil([&] { return openDescriptors() <= descriptors; }));
}

TEST_F(CentralServerSessionTest, FailedStepsAreReportedWithTheHostText) {
  const struct {
    const char* what;
    const char* fault;
    int code;  // the code whose text becomes the last error text
  } cases[] = {
      {"seeds reply with a return code", "server=central request=0x7001 return-code=5 times=1", 1},
      {"seeds reply cut off", "server=central request=0x7001 truncate=10 times=1", 1},
      {"start-server reply cut off", "server=central request=0x7002 truncate=21 times=1", 1054},
      {"attributes never answered", "server=central drop-after=2 times=1", 1054},
      {"table reply cut off", "server=central request=0x1201 truncate=40 times=1", 1054},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int descriptors = openDescriptors();
    const std::string text = wvcc::transportFailureText(c.code, kSystem);
    const int logged = errorLogCount(text);
    const int exceptions = errorLogCount("WvccCommException");
    host_->faults().add(c.fault);
    EXPECT_EQ(WVCC_Get_ConvTable(37, 500), 3);
    EXPECT_EQ(lastErrorText(), text);
    EXPECT_EQ(errorLogCount(text), logged + 1);
    EXPECT_EQ(errorLogCount("WvccCommException"), exceptions + 1);
    EXPECT_FALSE(fs::exists(tablePath()));
    EXPECT_TRUE(merl::testing::waitUntil([&] { return openDescriptors() <= descriptors; }));
  }
  // The two failed seeds exchanges went no further.
  EXPECT_EQ(hostLogCount("received 0x7002"), 3);
}

TEST_F(CentralServerSessionTest, UnreachableHostIsReportedWithItsCode) {
  host_->stop();
  const std::string text = wvcc::transportFailureText(1061, kSystem);
  const int logged = errorLogCount(text);
  EXPECT_EQ(WVCC_Get_ConvTable(37, 500), 3);
  EXPECT_EQ(lastErrorText(), text);
  EXPECT_NE(text.find(kSystem), std::string::npos);
  EXPECT_EQ(errorLogCount(text), logged + 1);
}

TEST_F(CentralServerSessionTest, HundredsOfFailedDownloadsLeaveNoDescriptorOpen) {
  const struct {
    const char* what;
    const char* fault;
    unsigned long targetCcsid;
  } cases[] = {
      // The host closes its end; the workstation must close its own.
      {"dropped by the host", "server=central drop-after=2", 500},
      // The host keeps the connection (and its job) until the workstation ends it.
      {"table not available", nullptr, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.fault) host_->faults().add(c.fault);
    ASSERT_EQ(WVCC_Get_ConvTable(37, c.targetCcsid), 3);  // libraries loaded, log open
    const int descriptors = openDescriptors();
    for (int i = 0; i < 100; ++i) ASSERT_EQ(WVCC_Get_ConvTable(37, c.targetCcsid), 3) << i;
    EXPECT_TRUE(merl::testing::waitUntil([&] { return openDescriptors() <= descriptors; }))
        << openDescriptors() << " descriptors open, " << descriptors << " before";
    host_->faults().clear();
  }
}

TEST_F(CentralServerSessionTest, TableThatCannotBeWrittenFailsTheDownload) {
  fs::create_directories(tablePath());  // a directory where the file should go
  const std::string message = wvcc::messageText(207, tablePath().string());
  const int logged = errorLogCount(message);
  const int exceptions = errorLogCount("WvccCommException");
  EXPECT_EQ(WVCC_Get_ConvTable(37, 500), 3);
  EXPECT_EQ(errorLogCount(message), logged + 1);
  EXPECT_EQ(errorLogCount("WvccCommException"), exceptions + 1);
  EXPECT_TRUE(fs::is_directory(tablePath()));
  EXPECT_TRUE(merl::testing::waitUntil([] {
    return hostLogCount("central end of session") == 0 && hostLogCount("closed by the client") == 1;
  }));
}

TEST_F(CentralServerSessionTest, NoHostKnownGives21WithoutConnecting) {
  // A cancelled logon leaves no last location behind.
  std::string u = "ALICE", p;
  EXPECT_THROW(DdmGlobal::securMgr()->retryRequestUidPwd(kSystem, u, p), DdmSmgrLogonCancel);
  ASSERT_EQ(SecurityManager::rmtLoc(), "");
  const int logged = errorLogCount(kNoHostText);
  EXPECT_EQ(WVCC_Get_ConvTable(37, 500), 21);
  EXPECT_EQ(errorLogCount(kNoHostText), logged + 1);
  EXPECT_EQ(hostLogCount("connected"), 0);
  EXPECT_FALSE(fs::exists(tablePath()));
}

TEST_F(CentralServerSessionTest, LastLogonToAnAppcSystemStillDownloadsOverTcp) {
  constexpr const char* kAppcSystem = "APPCSYS1";
  merl::net::writeHostsEntry(kAppcSystem, "127.0.0.1", host_->portOffset());
  WVCC_Set_Network_Type(kAppcSystem, "*SNA");
  logOn(kAppcSystem, "ALICE", "SECRET");
  ASSERT_EQ(WVCC_Get_ConvTable(37, 500), 0);
  EXPECT_EQ(fileBytes(tablePath()), expectedTableFile());
}

TEST_F(CentralServerSessionTest, MissingTcpLibraryFailsWith3) {
  constexpr const char* kAppcSystem = "APPCSYS2";
  WVCC_Set_Network_Type(kAppcSystem, "*SNA");
  struct RestoreLibrary {
    ~RestoreLibrary() { wvcc::testing::setConversationLibrary(true, "GWQCTCP9"); }
  } restore;
  for (const char* system : {kSystem, kAppcSystem}) {
    SCOPED_TRACE(system);
    logOn(system, "ALICE", "SECRET");
    wvcc::testing::setConversationLibrary(true, "/nonexistent/libGWQCTCP9.so");
    const int logged = errorLogCount(wvcc::messageText(188, "/nonexistent/libGWQCTCP9.so"));
    EXPECT_EQ(WVCC_Get_ConvTable(37, 500), 3);
    EXPECT_GT(errorLogCount(wvcc::messageText(188, "/nonexistent/libGWQCTCP9.so")), logged);
  }
  EXPECT_EQ(hostLogCount("connected"), 0);
  wvcc::testing::setConversationLibrary(true, "GWQCTCP9");
  logOn(kSystem, "ALICE", "SECRET");
  EXPECT_EQ(WVCC_Get_ConvTable(37, 500), 0) << "bound again once the library is there";
}

}  // namespace
