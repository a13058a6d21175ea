// The host-command, server-program and server-CCSID exports end to end against the simulated host
// in this process, over loopback: TCP/IP to its host servers, APPC (through the APPC library
// stand-in) to its remote-operation partner.

#include "runtime/host/api/host_command_exports.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/base/merl_home.h"
#include "platform/net/hosts_file.h"
#include "platform/testing/child_process.h"
#include "platform/testing/object_folder_files.h"
#include "platform/testing/scoped_env.h"
#include "runtime/host/api/host_server_exports.h"
#include "runtime/host/api/network_exports.h"
#include "runtime/host/roc/roc_connection_table.h"
#include "runtime/testing/dispatcher_call.h"
#include "runtime/testing/error_log_file.h"
#include "runtime/testing/host_server_fixture.h"
#include "runtime/testing/text_files.h"

namespace {

namespace fs = std::filesystem;
using merl::hostsim::HostCall;
using merl::hostsim::ProgramParameter;
using wvcc::testing::DispatcherCall;
using wvcc::testing::errorLogCount;
using wvcc::testing::writeTextFile;

enum class Transport { kTcp, kAppc };

class HostCommandExportsTest : public wvcc::testing::HostServerFixture {
 protected:
  void SetUp() override {
    HostServerFixture::SetUp();
    host->programs().addProgram("QGPL", "ANY",
                                [](HostCall&, std::vector<ProgramParameter>&) { return true; });
  }

  // A new location at the simulated host, reached over `transport`, signed on to as HANS (whose
  // job CCSID is 273). An APPC location has no entry in the server protocol table.
  std::string newLocation(Transport transport) {
    static int locations = 0;
    std::string location;
    if (transport == Transport::kTcp) {
      location = newSystem();
    } else {
      location = "RSYS" + std::to_string(++locations);
      merl::net::writeHostsEntry(location, host->address(), host->portOffset());
    }
    EXPECT_EQ(WVCC_Set_UserID_and_Password(location.c_str(), "hans", "hanspw"), 0);
    return location;
  }

  // The sign-ons the host has seen, over either transport.
  int signOns() const { return hostLogCount("sign-on of "); }

  static std::size_t rocConnections() { return DdmGlobal::rocConnectionTable()->size(); }
};

struct TransportCase {
  const char* name;
  Transport transport;
  const char* protocol;  // as an RST file's server entry names it
  const char* signOn;    // the host's log line of an accepted sign-on of HANS
  int hostFailure;       // what "ADDLIBLE LIB(NOSUCH)" returns
};

const TransportCase kTransports[] = {
    {"Tcp", Transport::kTcp, "*TCP", "sign-on of HANS: 0/0", 0x30000008},
    {"Appc", Transport::kAppc, "*SNA", "sign-on of HANS: accepted", 0x30000400},
};

void PrintTo(const TransportCase& c, std::ostream* out) { *out << c.name; }

class HostCommandExportsOverEachTransport : public HostCommandExportsTest,
                                            public ::testing::WithParamInterface<TransportCase> {};

INSTANTIATE_TEST_SUITE_P(Transports, HostCommandExportsOverEachTransport,
                         ::testing::ValuesIn(kTransports),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(HostCommandExportsOverEachTransport, TheDaemonsSequenceRunsOnOneSignOn) {
  const std::string location = newLocation(GetParam().transport);
  U2 ccsid = 0;
  EXPECT_EQ(WVCC_Get_Server_CCSID(location.c_str(), &ccsid), 0);
  EXPECT_EQ(ccsid, 273);
  HostMessageAreaBuffer area;  // 140 bytes, as the daemon passes it
  EXPECT_EQ(WVCC_Run_Host_Cmd(location.c_str(), "CHGJOB INQMSGRPY(*DFT)", area.area()), 0);
  EXPECT_EQ(area.view().count(), 0);

  DispatcherCall call;
  HostMessageAreaBuffer messages;
  ASSERT_EQ(WVCC_Run_Server_Pgm("*LIBL/KTXDSPCH", location.c_str(), call.list.data(),
                                call.data.data(), messages.area()),
            0);
  EXPECT_EQ(messages.view().count(), 0);
  call.expectAnswered();

  HostMessageAreaBuffer failed;
  EXPECT_EQ(WVCC_Run_Host_Cmd(location.c_str(), "ADDLIBLE LIB(NOSUCH)", failed.area()),
            GetParam().hostFailure);
  ASSERT_EQ(failed.view().count(), 1);
  EXPECT_EQ(failed.view().entries()[0].id, "CPF2110");
  EXPECT_EQ(signOns(), 1);
  EXPECT_EQ(hostLogCount(GetParam().signOn), 1);
}

TEST_P(HostCommandExportsOverEachTransport, ParameterListsBeyondTheLimitsReachNoHost) {
  const std::string location = newLocation(GetParam().transport);
  const std::size_t connections = rocConnections();
  const std::string beyond =
      "Parameter 2 at offset 95 with length 10 lies beyond the data length 100";
  const int logged = errorLogCount(beyond);
  struct Case {
    std::vector<U2> list;
    int code;
  } cases[] = {{{30001, 1, 0, 1, 3}, 104},
               {{100, 26}, 103},
               {{30001, 26}, 104},
               {{30000, 26}, 103},
               {{100, 2, 0, 10, 3, 95, 10, 3}, 104}};
  std::vector<unsigned char> data(30001);
  for (auto& c : cases) {
    c.list.resize(2 + 3 * 26, 0);
    EXPECT_EQ(
        WVCC_Run_Server_Pgm("*LIBL/ANY", location.c_str(), c.list.data(), data.data(), nullptr),
        c.code)
        << c.list[0] << "/" << c.list[1];
  }
  EXPECT_EQ(errorLogCount(beyond), logged + 1);
  EXPECT_EQ(signOns(), 0) << "no connection was made";
  EXPECT_EQ(rocConnections(), connections);

  // At the limits the call goes through: 25 output parameters of 1,200 bytes fill 30,000.
  std::vector<U2> full{30000, 25};
  for (U2 i = 0; i < 25; ++i) full.insert(full.end(), {static_cast<U2>(i * 1200), 1200, 2});
  EXPECT_EQ(WVCC_Run_Server_Pgm("*LIBL/ANY", location.c_str(), full.data(), data.data(), nullptr),
            0);
  std::vector<U2> none{0, 0};
  EXPECT_EQ(WVCC_Run_Server_Pgm("*LIBL/ANY", location.c_str(), none.data(), nullptr, nullptr), 0);
  EXPECT_EQ(signOns(), 1);
}

TEST_P(HostCommandExportsOverEachTransport, AliasFormsReachTheLocationOfTheirAlias) {
  const std::string location = newLocation(GetParam().transport);
  const fs::path rst = merl::merlHome() / ("aliases-" + location + ".RST");
  writeTextFile(rst, "DEFINE_SERVER SERVER_ALIAS_NAME(SRV) REMOTE_LOCATION_NAME(" + location +
                         ") NETWORK_PROTOCOL(" + GetParam().protocol +
                         ")\n"
                         "DEFINE_PROGRAM PROGRAM_ALIAS_NAME(DSP) "
                         "REMOTE_PROGRAM_NAME(*LIBL/KTXDSPCH) SERVER_ALIAS_NAME(SRV)\n");
  U2 ccsid = 0;
  EXPECT_EQ(WVCC_Get_Server_CCSID_Alias("SRV", rst.c_str(), &ccsid), 0);
  EXPECT_EQ(ccsid, 273);
  HostMessageAreaBuffer area;
  EXPECT_EQ(WVCC_Run_Host_Cmd_Alias("SRV", rst.c_str(), "CHGJOB INQMSGRPY(*DFT)", area.area()), 0);
  // An alias the file does not name takes the default server, its first.
  EXPECT_EQ(WVCC_Run_Host_Cmd_Alias("OTHER", rst.c_str(), "ADDLIBLE LIB(NOSUCH)", area.area()),
            GetParam().hostFailure);
  DispatcherCall call;
  ASSERT_EQ(WVCC_Run_Server_Pgm_Alias("DSP", rst.c_str(), call.list.data(), call.data.data(),
                                      area.area()),
            0);
  call.expectAnswered();
  EXPECT_EQ(hostLogCount(GetParam().signOn), 1);
}

TEST_F(HostCommandExportsTest, AliasFormsMapTheirLookUpFailures) {
  const fs::path missing = merl::merlHome() / "missing.RST";
  const fs::path noServer = merl::merlHome() / "noserver.RST";
  writeTextFile(noServer,
                "DEFINE_PROGRAM PROGRAM_ALIAS_NAME(DSP) REMOTE_PROGRAM_NAME(*LIBL/KTXDSPCH) "
                "SERVER_ALIAS_NAME(SRV)\n");
  const int refusals = errorLogCount("IInvalidParameter");
  U2 ccsid = 0;
  DispatcherCall call;
  const std::function<int(const char*, const char*)> forms[] = {
      [&](const char* alias, const char* rst) {
        return WVCC_Run_Host_Cmd_Alias(alias, rst, "CHGJOB INQMSGRPY(*DFT)", nullptr);
      },
      [&](const char* alias, const char* rst) {
        return WVCC_Get_Server_CCSID_Alias(alias, rst, &ccsid);
      },
      [&](const char* alias, const char* rst) {
        return WVCC_Run_Server_Pgm_Alias(alias, rst, call.list.data(), call.data.data(), nullptr);
      },
  };
  for (std::size_t i = 0; i < std::size(forms); ++i) {
    EXPECT_EQ(forms[i]("SRV", missing.c_str()), 16) << i;
    EXPECT_EQ(forms[i]("NOSUCH", noServer.c_str()), 15) << i;
    EXPECT_EQ(forms[i]("DSP", noServer.c_str()), 15) << i;  // its server is not in the file
    // Any other failure of the look-up stays inside the export.
    EXPECT_EQ(forms[i](nullptr, noServer.c_str()), 3) << i;
    EXPECT_EQ(forms[i]("SRV", nullptr), 3) << i;
  }
  EXPECT_EQ(errorLogCount("IInvalidParameter"), refusals + 6);
  EXPECT_EQ(signOns(), 0);
}

TEST_F(HostCommandExportsTest, NullArgumentsAreRefusedWithoutReachingTheHost) {
  const std::string location = newLocation(Transport::kAppc);
  const char* at = location.c_str();
  U2 ccsid = 0;
  std::vector<U2> list{0, 0};
  const std::function<int()> calls[] = {
      [&] { return WVCC_Run_Host_Cmd(nullptr, "CHGJOB", nullptr); },
      [&] { return WVCC_Run_Host_Cmd(at, nullptr, nullptr); },
      [&] { return WVCC_Get_Server_CCSID(nullptr, &ccsid); },
      [&] { return WVCC_Get_Server_CCSID(at, nullptr); },
      [&] { return WVCC_Run_Server_Pgm(nullptr, at, list.data(), nullptr, nullptr); },
      [&] { return WVCC_Run_Server_Pgm("*LIBL/ANY", nullptr, list.data(), nullptr, nullptr); },
      [&] { return WVCC_Run_Server_Pgm("*LIBL/ANY", at, nullptr, nullptr, nullptr); },
  };
  for (std::size_t i = 0; i < std::size(calls); ++i) EXPECT_EQ(calls[i](), 3) << i;
  EXPECT_EQ(signOns(), 0);
}

TEST_F(HostCommandExportsTest, TheFiveHundredTwelveRuleHoldsThroughTheExport) {
  const std::string location = newLocation(Transport::kAppc);
  struct Case {
    U2 length;
    std::size_t sent;
  } cases[] = {{458, 459}, {457, 457}};
  for (const Case& c : cases) {
    // Exactly the data length, so that reading a byte beyond it would be caught.
    std::vector<unsigned char> data(c.length, 0x10);
    std::vector<U2> list{c.length, 0};
    ASSERT_EQ(WVCC_Run_Server_Pgm("*LIBL/ANY", location.c_str(), list.data(), data.data(), nullptr),
              0);
    EXPECT_EQ(hostLogCount("call *LIBL/ANY with " + std::to_string(c.sent) + " data bytes"), 1)
        << c.length;
  }
}

TEST_F(HostCommandExportsTest, ALocationMarkedTcpNeverTouchesTheRemoteOperationTable) {
  const std::size_t connections = rocConnections();
  const std::string location = newLocation(Transport::kTcp);
  U2 ccsid = 0;
  EXPECT_EQ(WVCC_Get_Server_CCSID(location.c_str(), &ccsid), 0);
  EXPECT_EQ(WVCC_Run_Host_Cmd(location.c_str(), "CHGJOB INQMSGRPY(*DFT)", nullptr), 0);
  DispatcherCall call;
  EXPECT_EQ(WVCC_Run_Server_Pgm("*LIBL/KTXDSPCH", location.c_str(), call.list.data(),
                                call.data.data(), nullptr),
            0);
  EXPECT_EQ(rocConnections(), connections);
  EXPECT_EQ(hostLogCount("allocation of GWQCROCW"), 0);

  // The protocol table's names are exact: the same name in other letters is another location,
  // which has no entry and so goes over APPC.
  std::string other = location;
  other[0] = static_cast<char>(std::tolower(other[0]));
  merl::net::writeHostsEntry(other, host->address(), host->portOffset());
  ASSERT_EQ(WVCC_Set_UserID_and_Password(other.c_str(), "hans", "hanspw"), 0);
  EXPECT_EQ(WVCC_Get_Server_CCSID(other.c_str(), &ccsid), 0);
  EXPECT_EQ(ccsid, 273);
  EXPECT_EQ(rocConnections(), connections + 1);
  EXPECT_EQ(hostLogCount("allocation of GWQCROCW on " + other), 1);
}

TEST_F(HostCommandExportsTest, ARefusedAppcSignOnAsksAgainAndACancelIsCode10) {
  const std::string location = "RSYSPROMPT";
  merl::net::writeHostsEntry(location, host->address(), host->portOffset());
  prompt->answerOk("alice", "wrong");
  prompt->answerOk();  // the box that tells of the refusal
  prompt->answerCancel();
  U2 ccsid = 0;
  EXPECT_EQ(WVCC_Get_Server_CCSID(location.c_str(), &ccsid), 10);
  EXPECT_EQ(prompt->logons().size(), 2u);
  EXPECT_EQ(hostLogCount("sign-on of ALICE: refused"), 1);

  // The next call starts again and signs on when the user retries with the right password.
  resetPrompt();
  prompt->answerOk("alice", "wrong");
  prompt->answerOk();
  prompt->answerOk("alice", "secret");
  EXPECT_EQ(WVCC_Run_Host_Cmd(location.c_str(), "CHGJOB INQMSGRPY(*DFT)", nullptr), 0);
  EXPECT_EQ(prompt->logons().size(), 2u);
  EXPECT_EQ(hostLogCount("sign-on of ALICE: accepted"), 1);
}

TEST_F(HostCommandExportsTest, AClientWrittenInCRunsAHostCommand) {
  const std::string location = newLocation(Transport::kTcp);
  const std::string program = (merl::programDir() / "host_command_c_client").string();
  // The client is a process of its own: it loads libGWQCWVC9.so and finds this host through the
  // hosts file of MERL_HOME, which it inherits.
  merl::testing::ChildProcess client([&] {
    ::execl(program.c_str(), program.c_str(), location.c_str(), "hans", "hanspw",
            static_cast<char*>(nullptr));
    return 97;
  });
  EXPECT_EQ(client.wait(), 0);
  EXPECT_EQ(hostLogCount("sign-on of HANS: 0/0"), 1);
}

// Every file of MERL_HOME, the folders left out.
std::vector<fs::path> homeFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(merl::merlHome()))
    if (entry.is_regular_file()) files.push_back(entry.path());
  return files;
}

// The client's folder of named objects: with MERL_HOME itself (a folder of the user's own) the
// client runs and every file of the user's there stays; a folder that others may reach fails its
// first host request before it signs on, the error log naming the folder and what is wrong, and
// nothing there goes either.
TEST_F(HostCommandExportsTest, AClientWrittenInCRemovesNothingWhereItsNamedObjectsLive) {
  const std::string location = newLocation(Transport::kTcp);
  const std::string program = (merl::programDir() / "host_command_c_client").string();
  const auto runClient = [&] {
    merl::testing::ChildProcess client([&] {
      ::execl(program.c_str(), program.c_str(), location.c_str(), "hans", "hanspw",
              static_cast<char*>(nullptr));
      return 97;
    });
    return client.wait();
  };
  {
    ::chmod(merl::merlHome().c_str(), 0700);  // as a folder of named objects must be
    std::ofstream(merl::merlHome() / "notes.txt") << "the user's notes\n";
    const std::vector<fs::path> kept = homeFiles();
    merl::testing::ScopedEnv shm("MERL_SHM_DIR", merl::merlHome().c_str());
    EXPECT_EQ(runClient(), 0);
    EXPECT_EQ(merl::testing::missingFiles(kept), std::vector<std::string>{});
  }
  const fs::path objects = merl::merlHome() / "open-objects";
  const std::vector<fs::path> kept = merl::testing::makeFolderWithFiles(objects, 0777);
  merl::testing::ScopedEnv shm("MERL_SHM_DIR", objects.c_str());
  const int signOns = hostLogCount("sign-on of HANS");
  EXPECT_EQ(runClient(), 3) << "the first host request fails";
  const std::vector<std::string> log = wvcc::testing::errorLogLines();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [&](const std::string& line) {
                            return merl::testing::namesRefusedFolder(line, objects, 0777);
                          }),
            1)
      << ::testing::PrintToString(log);
  EXPECT_EQ(hostLogCount("sign-on of HANS"), signOns);
  EXPECT_EQ(merl::testing::missingFiles(kept), std::vector<std::string>{});
}

}  // namespace
