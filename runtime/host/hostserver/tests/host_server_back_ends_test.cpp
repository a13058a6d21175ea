// The TCP/IP back ends of host commands, program calls and the server CCSID, end to end against
// the simulated host over loopback.

#include "runtime/host/hostserver/host_server_back_ends.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "outside/gwqctcp9/gwqctcp9.h"
#include "runtime/datastream/hostserver/parameter_descriptor_list.h"
#include "runtime/host/api/host_server_exports.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/testing/error_log_file.h"
#include "runtime/testing/host_server_fixture.h"

namespace {

using merl::hostsim::ClArguments;
using merl::hostsim::HostCall;
using merl::hostsim::ProgramParameter;
using wvcc::testing::errorLogCount;

constexpr int kHostMessages = 0x30000008;

class HostServerBackEndsTest : public wvcc::testing::HostServerFixture {
 protected:
  void SetUp() override {
    HostServerFixture::SetUp();
    host->model().createLibrary("TESTLIB");
    // WARN sends a completion and a warning; ECHO copies its input parameter to its output
    // parameter, reversed, and puts "OK" in its input-output parameter.
    host->programs().addCommand("WARN", {{}, {}, [](HostCall& call, const ClArguments&) {
                                           call.send("CPC9801", "01", 0, "First step done.");
                                           call.send("CPF9898", "02", 10, "Check the output.");
                                           return true;
                                         }});
    auto echo = [](HostCall& call, std::vector<ProgramParameter>& p) {
      if (p.size() != 3) return call.fail("CPD0172", "Parameters do not match.");
      std::reverse_copy(p[0].data.begin(),
                        p[0].data.begin() + std::min(p[0].data.size(), p[1].data.size()),
                        p[1].data.begin());
      std::fill(p[2].data.begin(), p[2].data.end(), 0xD6);  // "O" in the host's code page
      if (p[2].data.size() > 1) p[2].data[1] = 0xD2;        // "K"
      return true;
    };
    host->programs().addProgram("TESTLIB", "ECHO", echo);
    host->programs().addProgram("QUSRSYS", "LISTED", echo);  // found through the library list
  }

  // A system signed on to as ALICE, whose saved credentials are in lower case.
  std::string aliceSystem() {
    std::string system = newSystem();
    EXPECT_EQ(WVCC_Set_UserID_and_Password(system.c_str(), "alice", "secret"), 0);
    return system;
  }

  int signOns() const { return hostLogCount(": 0/0"); }
};

// The parameters of ECHO: 5 input bytes at 0, 8 output bytes at 5, 2 input-output bytes at 13.
struct EchoCall {
  U2 list[11] = {15, 3, 0, 5, 1, 5, 8, 2, 13, 2, 3};
  unsigned char data[64] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x40};
  HostMessageAreaBuffer messages{200};

  int run(const char* program, const std::string& system) {
    return wvcc::callProgramTcp(program, system.c_str(), list, data, messages.area());
  }
  // The call worked: the output parameters are packed from 0 and described in the list.
  void expectOutput() const {
    const U2 expectedList[8] = {10, 2, 0, 8, 2, 8, 2, 3};
    EXPECT_TRUE(std::equal(expectedList, expectedList + 8, list));
    const unsigned char expectedData[10] = {0xC5, 0xC4, 0xC3, 0xC2, 0xC1, 0, 0, 0, 0xD6, 0xD2};
    EXPECT_TRUE(std::equal(expectedData, expectedData + 10, data));
  }
};

TEST_F(HostServerBackEndsTest, HostCommandsPassTheirMessagesAndWarningsSetTheReturnCode) {
  const std::string system = aliceSystem();
  HostMessageAreaBuffer area(200);
  EXPECT_EQ(wvcc::runHostCommandTcp(system.c_str(), "ADDLIBLE TESTLIB", area.area()), 0);
  ASSERT_EQ(area.view().entries().size(), 1u);
  EXPECT_EQ(area.view().entries()[0],
            (HostMessageEntry{0, "01", "CPC2196", "Library TESTLIB added to library list."}));

  const int warningsLogged = errorLogCount("CPF9898 Check the output.");
  HostMessageAreaBuffer warned(200);
  EXPECT_EQ(wvcc::runHostCommandTcp(system.c_str(), "WARN", warned.area()), kHostMessages);
  EXPECT_EQ(warned.view().entries(),
            (std::vector<HostMessageEntry>{{0, "01", "CPC9801", "First step done."},
                                           {10, "02", "CPF9898", "Check the output."}}));
  EXPECT_EQ(errorLogCount("CPF9898 Check the output."), warningsLogged + 1);
  EXPECT_EQ(errorLogCount("CPC9801"), 0) << "a message of severity 0 is not logged";

  EXPECT_EQ(signOns(), 1) << "one sign-on for the location";
}

TEST_F(HostServerBackEndsTest, ProgramCallsReturnTheOutputParameters) {
  const std::string system = aliceSystem();
  for (const char* program : {"TESTLIB/ECHO", "LISTED"}) {
    EchoCall call;
    EXPECT_EQ(call.run(program, system), 0) << program;
    call.expectOutput();
    EXPECT_EQ(call.messages.view().count(), 0) << program;
  }
  EchoCall missing;
  EXPECT_EQ(missing.run("TESTLIB/NOSUCH", system), kHostMessages);
  ASSERT_EQ(missing.messages.view().count(), 1);
  EXPECT_EQ(missing.messages.view().entries()[0].id, "CPF9811");
  EXPECT_EQ(missing.list[1], 3) << "a failed call leaves the list as it was";
  EXPECT_EQ(signOns(), 1);
}

TEST_F(HostServerBackEndsTest, TheServerCcsidIsTheJobCcsidOfTheLocation) {
  const std::string german = newSystem();
  ASSERT_EQ(WVCC_Set_UserID_and_Password(german.c_str(), "HANS", "HANSPW"), 0);
  U2 ccsid = 0;
  EXPECT_EQ(wvcc::serverCcsidTcp(german.c_str(), &ccsid), 0);
  EXPECT_EQ(ccsid, 273);
  EXPECT_EQ(wvcc::serverCcsidTcp(aliceSystem().c_str(), &ccsid), 0);
  EXPECT_EQ(ccsid, 37);
  EXPECT_EQ(wvcc::serverCcsidTcp(german.c_str(), &ccsid), 0);
  EXPECT_EQ(ccsid, 273);
  EXPECT_EQ(signOns(), 2);
}

TEST_F(HostServerBackEndsTest, AProgramCallSignsOnAgainWhenTheHostDroppedTheConnection) {
  // Sign-on is four records (seeds, start, attributes, job information); the fifth is dropped.
  host->faults().add("server=remote-command drop-after=4 times=1");
  const std::string system = aliceSystem();
  EchoCall call;
  EXPECT_EQ(call.run("TESTLIB/ECHO", system), 0);
  call.expectOutput();
  EXPECT_EQ(signOns(), 2);
  EXPECT_TRUE(prompt->shown().empty());
}

TEST_F(HostServerBackEndsTest, AReconnectRefusedByTheHostPromptsAgainAsTheSignOnDoes) {
  const std::string system = aliceSystem();
  EchoCall first;
  ASSERT_EQ(first.run("TESTLIB/ECHO", system), 0);
  // The next call is dropped (five records were answered), and the reconnect's sign-on refused.
  host->faults().add("server=remote-command drop-after=5 times=1");
  host->faults().add("server=remote-command user=ALICE refuse=3/11 times=1");
  prompt->answerOk();  // the refused-logon box
  prompt->answerOk("ALICE", "SECRET");
  EchoCall second;
  EXPECT_EQ(second.run("TESTLIB/ECHO", system), 0);
  second.expectOutput();
  EXPECT_EQ(hostLogCount("sign-on of ALICE: 3/11"), 1);
  EXPECT_EQ(signOns(), 2);
  ASSERT_EQ(prompt->logons().size(), 1u);
  EXPECT_EQ(prompt->logons()[0].userId, "alice") << "the refused user id, as it was found";
}

TEST_F(HostServerBackEndsTest, AProgramCallGivesUpAfterThreeReconnects) {
  host->faults().add("server=remote-command drop-after=4");
  EchoCall call;
  EXPECT_EQ(call.run("TESTLIB/ECHO", aliceSystem()), 1054);
  EXPECT_EQ(signOns(), 4);
}

TEST_F(HostServerBackEndsTest, AHostCommandDoesNotReconnect) {
  host->faults().add("server=remote-command drop-after=4 times=1");
  const std::string system = aliceSystem();
  EXPECT_EQ(wvcc::runHostCommandTcp(system.c_str(), "WARN", nullptr), 1054);
  EXPECT_EQ(signOns(), 1);
  EchoCall call;  // a program call finds the connection lost and makes a new one
  EXPECT_EQ(call.run("TESTLIB/ECHO", system), 0);
  EXPECT_EQ(wvcc::runHostCommandTcp(system.c_str(), "WARN", nullptr), kHostMessages);
  EXPECT_EQ(signOns(), 2);
}

// A host command whose connection the host dropped fails; the connection is given up, which the
// error log says once, and the next command of the location signs on anew and runs.
TEST_F(HostServerBackEndsTest, AConnectionWhosePeerWentIsReplacedAtTheNextCall) {
  host->faults().add("server=remote-command drop-after=4 times=1");
  const std::string system = aliceSystem();
  const std::string lost = "The connection to " + system + " was lost";
  EXPECT_EQ(wvcc::runHostCommandTcp(system.c_str(), "WARN", nullptr), 1054);
  for (int call = 0; call < 2; ++call)
    EXPECT_EQ(wvcc::runHostCommandTcp(system.c_str(), "WARN", nullptr), kHostMessages) << call;
  EXPECT_EQ(signOns(), 2);
  EXPECT_EQ(errorLogCount(lost), 1);
}

TEST_F(HostServerBackEndsTest, AReplyThatWasNotReceivedWholeIsNeverTakenForTheNextOne) {
  host->programs().addCommand("CHATTY", {{}, {}, [](HostCall& call, const ClArguments&) {
                                           for (int i = 0; i < 40; ++i)
                                             call.send("CPI9801", "01", 0,
                                                       "One of many lines of a long answer.");
                                           return true;
                                         }});
  const std::string system = aliceSystem();
  ASSERT_EQ(wvcc::runHostCommandTcp(system.c_str(), "WARN", nullptr), kHostMessages);
  // The receive buffer cannot grow: the reply stops after its first 2048 bytes (code 5).
  ::setenv(GWQCTCP_BUFFER_LIMIT_VARIABLE, "2048", 1);
  EXPECT_EQ(wvcc::runHostCommandTcp(system.c_str(), "CHATTY", nullptr), 1);
  ::unsetenv(GWQCTCP_BUFFER_LIMIT_VARIABLE);
  // The rest of that reply is gone with its connection; the next call gets its own reply.
  EchoCall call;
  EXPECT_EQ(call.run("TESTLIB/ECHO", system), 0);
  call.expectOutput();
  EXPECT_EQ(signOns(), 2);
}

TEST_F(HostServerBackEndsTest, AFailedSignOnBecomesTheReturnCodeAndIsTriedAgainNextTime) {
  const std::string system = newSystem();
  EXPECT_EQ(wvcc::runHostCommandTcp(system.c_str(), "WARN", nullptr), 10) << "prompt cancelled";
  host->faults().add("server=remote-command refuse=4/1 times=1");
  ASSERT_EQ(WVCC_Set_UserID_and_Password(system.c_str(), "ALICE", "SECRET"), 0);
  U2 ccsid = 0;
  EXPECT_EQ(wvcc::serverCcsidTcp(system.c_str(), &ccsid), 205);
  EXPECT_EQ(wvcc::serverCcsidTcp(system.c_str(), &ccsid), 0);
  EXPECT_EQ(ccsid, 37);
  host->stop();
  EXPECT_EQ(wvcc::runHostCommandTcp(aliceSystem().c_str(), "WARN", nullptr), 1061);
  EXPECT_EQ(wvcc::runHostCommandTcp(nullptr, "WARN", nullptr), 3);
  EXPECT_EQ(wvcc::serverCcsidTcp(system.c_str(), nullptr), 3);
}

TEST_F(HostServerBackEndsTest, ThreadsSharingALocationTakeTurnsOneExchangeAtATime) {
  const std::string system = aliceSystem();
  auto worker = [&](int calls) {
    int good = 0;
    for (int i = 0; i < calls; ++i) {
      EchoCall call;
      HostMessageAreaBuffer area(200);
      const bool commandOk =
          wvcc::runHostCommandTcp(system.c_str(), "WARN", area.area()) == kHostMessages &&
          area.view().count() == 2;
      good += commandOk && call.run("TESTLIB/ECHO", system) == 0 && call.list[1] == 2;
    }
    return good;
  };
  std::vector<std::future<int>> workers;
  for (int t = 0; t < 4; ++t) workers.push_back(std::async(std::launch::async, worker, 20));
  for (auto& w : workers) EXPECT_EQ(w.get(), 20);
  EXPECT_EQ(signOns(), 1);
}

TEST_F(HostServerBackEndsTest, ACallForAnotherLocationDoesNotWaitForALongOne) {
  std::promise<void> started, release;
  std::shared_future<void> released = release.get_future().share();
  host->programs().addCommand("WAITLONG", {{}, {}, [&](HostCall&, const ClArguments&) {
                                             started.set_value();
                                             return released.wait_for(std::chrono::seconds(30)) ==
                                                    std::future_status::ready;
                                           }});
  const std::string slow = aliceSystem();
  const std::string quick = newSystem();
  ASSERT_EQ(WVCC_Set_UserID_and_Password(quick.c_str(), "BOB", "BOBPW"), 0);
  ASSERT_EQ(wvcc::runHostCommandTcp(quick.c_str(), "WARN", nullptr), kHostMessages);

  auto longCall = std::async(std::launch::async, [&] {
    return wvcc::runHostCommandTcp(slow.c_str(), "WAITLONG", nullptr);
  });
  ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto quickCall = std::async(
      std::launch::async, [&] { return wvcc::runHostCommandTcp(quick.c_str(), "WARN", nullptr); });
  const bool quickDone = quickCall.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  release.set_value();
  EXPECT_TRUE(quickDone) << "the quick call waited for the long one";
  EXPECT_EQ(quickCall.get(), kHostMessages);
  EXPECT_EQ(longCall.get(), 0);
}

}  // namespace
