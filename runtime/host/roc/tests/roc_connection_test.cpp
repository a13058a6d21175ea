// RocConnection and RocConnectionTable end to end: the APPC library stand-in carries each
// conversation over loopback to a simulated host started in this process, whose APPC port serves
// the remote-operation partner from its own reading of the bytes.

#include "runtime/host/roc/roc_connection.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "hostsim/host/host_sim.h"
#include "platform/base/byte_order.h"
#include "platform/base/merl_home.h"
#include "platform/net/hosts_file.h"
#include "platform/ui/testing/scripted_logon_prompt.h"
#include "runtime/datastream/roc/tests/ebcdic.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/host/roc/roc_connection_table.h"
#include "runtime/host/security/security_manager.h"
#include "runtime/testing/appc_trace.h"
#include "runtime/testing/dispatcher_call.h"
#include "runtime/testing/error_log_file.h"
#include "runtime/testing/text_files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using merl::hostsim::HostSim;
using merl::hostsim::HostSimOptions;
using merl::hostsim::ProgramParameter;
using merl::ui::ScopedLogonPrompt;
using merl::ui::ScriptedLogonPrompt;
using roc_test::ebcdic;
using wvcc::testing::AppcTrace;
using wvcc::testing::DispatcherCall;
using wvcc::testing::errorLogCount;
using wvcc::testing::occurrences;
using wvcc::testing::textFileContent;

// A program of the simulated host that adds 1 to every byte of its input/output parameters.
bool increment(merl::hostsim::HostCall&, std::vector<ProgramParameter>& parameters) {
  for (auto& p : parameters)
    if (p.usage == 3)
      for (auto& b : p.data) ++b;
  return true;
}

class RocConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    location = "ROCSYS" + std::to_string(++counter);
    logFile = merl::merlHome() / ("hostsim-" + location + ".log");
    HostSimOptions o;
    o.users = {{"ALICE", "SECRET"}, {"HANS", "HANSPW"}};
    o.logFile = logFile;
    host = HostSim::startOnFreeOffset(o);
    auto hans = host->model().user("HANS");
    hans->ccsid = 273;
    host->model().setUser(*hans);
    host->programs().addProgram("QGPL", "ECHO", increment);
    merl::net::writeHostsEntry(location, "127.0.0.1", host->portOffset());
    // The last logon of an earlier test is not this location's.
    SecurityManager::setTempUid("");
    SecurityManager::setTempPwd("");
  }

  // The location's connection, signed on as ALICE.
  std::shared_ptr<RocConnection> open() {
    prompt->answerOk("alice", "secret");
    return table.connectionFor(location);
  }

  std::string hostLog() const { return textFileContent(logFile); }

  std::string location;
  fs::path logFile;
  std::unique_ptr<HostSim> host;
  std::shared_ptr<ScriptedLogonPrompt> prompt = std::make_shared<ScriptedLogonPrompt>();
  ScopedLogonPrompt scopedPrompt{prompt};
  AppcTrace trace;
  RocConnectionTable table;
};

TEST_F(RocConnectionTest, OpensOnceAndKnowsTheHostCcsidWithoutAskingAgain) {
  prompt->answerOk("hans", "hanspw");
  std::shared_ptr<RocConnection> connection = table.connectionFor(location);
  EXPECT_EQ(prompt->logons().size(), 1u);
  EXPECT_EQ(table.size(), 1u);
  EXPECT_EQ(trace.count("CvccWriteConv"), 1);  // the attribute exchange
  U2 ccsid = 0;
  EXPECT_EQ(connection->serverCcsid(ccsid), 0);
  EXPECT_EQ(ccsid, 273);
  EXPECT_EQ(table.connectionFor(location), connection);
  EXPECT_EQ(connection->serverCcsid(ccsid), 0);
  EXPECT_EQ(ccsid, 273);
  EXPECT_EQ(trace.count("CvccWriteConv"), 1);
  EXPECT_EQ(prompt->logons().size(), 1u);
  EXPECT_NE(hostLog().find("allocation of GWQCROCW on " + location + ", mode #INTER, user HANS"),
            std::string::npos);
}

TEST_F(RocConnectionTest, SideInformationIsSetOncePerProcess) {
  open();
  const std::string afterFirst = trace.text();
  ASSERT_NE(afterFirst.find("CvccInitConv 0"), std::string::npos);
  // The first connection of the process set it, or an earlier test's did.
  EXPECT_LE(trace.count("CvccStartAppc"), 1);

  const std::string other = location + "B";
  merl::net::writeHostsEntry(other, "127.0.0.1", host->portOffset());
  prompt->answerOk("alice", "secret");
  table.connectionFor(other);
  EXPECT_EQ(trace.text().find("CvccSetServiceSideInfo", afterFirst.size()), std::string::npos);
  EXPECT_EQ(table.size(), 2u);
}

TEST_F(RocConnectionTest, HostCommandsRunAndTheirFailuresBringTheHostMessages) {
  auto connection = open();
  HostMessageAreaBuffer area;
  char command[] = "CHGJOB INQMSGRPY(*DFT)";
  EXPECT_EQ(connection->runHostCommand(command, area.area()), 0);
  EXPECT_STREQ(command, "CHGJOB INQMSGRPY(*DFT)");  // converted in a copy
  EXPECT_EQ(area.view().count(), 0);

  const int logged = errorLogCount("CPF2110  Library NOSUCH not found.");
  EXPECT_EQ(connection->runHostCommand("ADDLIBLE LIB(NOSUCH)", area.area()), 0x30000400);
  const auto messages = area.view().entries();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], (HostMessageEntry{40, "15", "CPF2110", "Library NOSUCH not found."}));
  EXPECT_EQ(errorLogCount("CPF2110  Library NOSUCH not found."), logged + 1);

  // Without a message area the messages reach the error log all the same.
  EXPECT_EQ(connection->runHostCommand("ADDLIBLE LIB(NOSUCH)", nullptr), 0x30000400);
  EXPECT_EQ(errorLogCount("CPF2110  Library NOSUCH not found."), logged + 2);
}

TEST_F(RocConnectionTest, TheDispatcherEditsItsParametersAndTheyComeBack) {
  auto connection = open();
  U2 ccsid = 0;
  ASSERT_EQ(connection->serverCcsid(ccsid), 0);
  ASSERT_EQ(connection->runHostCommand("CHGJOB INQMSGRPY(*DFT)", nullptr), 0);

  DispatcherCall call;
  HostMessageAreaBuffer area;
  ASSERT_EQ(connection->runServerProgram("*LIBL/KTXDSPCH", call.list.data(), call.data.data(),
                                         area.area()),
            0);
  EXPECT_EQ(area.view().count(), 0);
  call.expectAnswered();
}

TEST_F(RocConnectionTest, UserSpacesChangeThroughTheApiAndErrorsComeInItsErrorStructure) {
  host->userSpaces().put("QGPL", "STRMERL", std::vector<std::uint8_t>(284, 0));
  auto connection = open();
  const std::string text = "DEFAULTS";
  auto build = [&](const std::string& space) {
    std::vector<unsigned char> data;
    std::vector<U2> list{0, 6};
    auto add = [&](const std::string& bytes) {
      list.insert(list.end(), {static_cast<U2>(data.size()), static_cast<U2>(bytes.size()), 3});
      data.insert(data.end(), bytes.begin(), bytes.end());
    };
    add(ebcdic(space));
    add(std::string("\0\0\0\x02", 4));  // from position 2
    add(std::string("\0\0\0\x08", 4));
    add(text);
    add(ebcdic("1"));
    add(std::string("\0\0\0\x74", 4) + std::string(112, '\0'));  // 116 bytes provided
    list[0] = static_cast<U2>(data.size());
    return std::pair{data, list};
  };

  auto [data, list] = build("STRMERL   *CURLIB   ");
  HostMessageAreaBuffer area;
  ASSERT_EQ(connection->runServerProgram("*LIBL/QUSCHGUS", list.data(), data.data(), area.area()),
            0);
  const auto space = *host->userSpaces().get("QGPL", "STRMERL");
  EXPECT_EQ(std::string(space.begin() + 1, space.begin() + 9), text);
  EXPECT_EQ(merl::getU32BE(data.data() + list[2 + 3 * 5] + 4), 0u);  // no error

  auto [missing, missingList] = build("NOSPACE   *CURLIB   ");
  ASSERT_EQ(connection->runServerProgram("*LIBL/QUSCHGUS", missingList.data(), missing.data(),
                                         area.area()),
            0);
  const std::size_t error = missingList[2 + 3 * 5];
  EXPECT_GT(merl::getU32BE(missing.data() + error + 4), 16u);
  EXPECT_EQ(std::string(missing.begin() + error + 8, missing.begin() + error + 15),
            ebcdic("CPF9801"));

  // A program that is not there fails with the host's message.
  EXPECT_EQ(connection->runServerProgram("*LIBL/NOSUCH", list.data(), data.data(), area.area()),
            0x30000500);
  ASSERT_EQ(area.view().count(), 1);
  EXPECT_EQ(area.view().entries()[0].id, "CPF9811");
}

TEST_F(RocConnectionTest, ProgramDataComeBackNeverBeyondTheDataLength) {
  auto connection = open();
  constexpr U2 kLength = 40;
  struct Case {
    std::size_t hostLength;  // what the host sends back
    std::size_t updated;     // bytes of the caller's data that change
  } cases[] = {{3, 3}, {kLength, kLength}, {kLength + 50, kLength}, {0, 0}};
  for (const Case& c : cases) {
    host->faults().add("server=appc request=0x1403 data-length=" + std::to_string(c.hostLength) +
                       " times=1");
    std::vector<unsigned char> buffer(kLength + 16, 0xAB);  // 16 guard bytes behind the data
    for (U2 i = 0; i < kLength; ++i) buffer[i] = static_cast<unsigned char>(i);
    std::vector<U2> list{kLength, 1, 0, kLength, 3};
    ASSERT_EQ(connection->runServerProgram("*LIBL/ECHO", list.data(), buffer.data(), nullptr), 0)
        << c.hostLength;
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      const unsigned char want =
          i >= kLength ? 0xAB : static_cast<unsigned char>(i + (i < c.updated));
      ASSERT_EQ(buffer[i], want) << "host length " << c.hostLength << ", byte " << i;
    }
  }
}

TEST_F(RocConnectionTest, ACallWithoutDataTakesNoneBack) {
  auto connection = open();
  host->faults().add("server=appc request=0x1403 data-length=10 times=1");
  std::vector<U2> list{0, 0};
  EXPECT_EQ(connection->runServerProgram("*LIBL/ECHO", list.data(), nullptr, nullptr), 0);
}

TEST_F(RocConnectionTest, TheFiveHundredTwelveRuleSendsOneByteMoreFromACopy) {
  auto connection = open();
  struct Case {
    U2 length;
    U2 count;
    std::size_t sent;
  } cases[] = {{458, 0, 459}, {457, 0, 457}, {452, 1, 453},
               {970, 0, 971}, {952, 3, 953}, {951, 3, 951}};
  for (const Case& c : cases) {
    // Exactly the data length, so that reading a byte beyond it would be caught.
    std::vector<unsigned char> data(c.length, 0x10);
    std::vector<U2> list{c.length, c.count};
    for (U2 i = 0; i < c.count; ++i) list.insert(list.end(), {static_cast<U2>(i * 10), 10, 3});
    ASSERT_EQ(connection->runServerProgram("*LIBL/ECHO", list.data(), data.data(), nullptr), 0);
    EXPECT_NE(hostLog().find("call *LIBL/ECHO with " + std::to_string(c.sent) + " data bytes"),
              std::string::npos)
        << c.length << " bytes, " << c.count << " parameters";
    EXPECT_EQ(data[0], c.count > 0 ? 0x11 : 0x10);
  }
}

TEST_F(RocConnectionTest, ParameterListsBeyondTheLimitsSendNothing) {
  auto connection = open();
  const int writes = trace.count("CvccWriteConv");
  const std::string beyond = "Parameter 1 at offset 90 with length 20 lies beyond the data length";
  const int logged = errorLogCount(beyond);
  struct Case {
    std::vector<U2> list;
    int code;
  } cases[] = {{{30001, 1, 0, 1, 3}, 104},
               {{100, 26}, 103},
               {{30001, 26}, 104},
               {{100, 1, 90, 20, 3}, 104},
               {{100, 2, 0, 10, 3, 100, 0, 3}, 0}};
  for (auto& c : cases) {
    c.list.resize(2 + 3 * 26, 0);
    EXPECT_EQ(RocConnection::checkParameterList(c.list.data()), c.code);
    if (c.code == 0) continue;
    std::vector<unsigned char> data(30001);
    EXPECT_EQ(connection->runServerProgram("*LIBL/ECHO", c.list.data(), data.data(), nullptr),
              c.code);
  }
  EXPECT_EQ(trace.count("CvccWriteConv"), writes);
  EXPECT_EQ(errorLogCount(beyond), logged + 2);
}

TEST_F(RocConnectionTest, TextsBeyondTheLongestRecordAreRefusedBeforeSending) {
  auto connection = open();
  const int writes = trace.count("CvccWriteConv");
  const std::string longest(RocConnection::kMaxItemLength + 1, 'X');
  std::vector<U2> list{0, 0};
  EXPECT_EQ(connection->runHostCommand(longest.c_str(), nullptr), 1);
  EXPECT_EQ(connection->runServerProgram(longest.c_str(), list.data(), nullptr, nullptr), 1);
  EXPECT_EQ(trace.count("CvccWriteConv"), writes);
}

TEST_F(RocConnectionTest, ARefusedSignOnAsksAgainOnANewConversation) {
  prompt->answerOk("alice", "wrong");
  prompt->answerOk();  // the box that tells of the refusal
  prompt->answerOk("alice", "secret");
  auto connection = table.connectionFor(location);
  const auto logons = prompt->logons();
  ASSERT_EQ(logons.size(), 2u);
  EXPECT_EQ(prompt->shown().size(), 3u);
  EXPECT_EQ(logons[1].userId, "ALICE");  // the refused user id, as the library upper-cased it
  EXPECT_EQ(trace.count("CvccInitConv"), 2);
  // The refused conversation was ended before the new one was started.
  const std::string calls = trace.text();
  EXPECT_LT(calls.find("CvccTermConv"), calls.rfind("CvccInitConv"));
  EXPECT_EQ(connection->runHostCommand("CHGJOB INQMSGRPY(*DFT)", nullptr), 0);
}

TEST_F(RocConnectionTest, TheHostsRefusalAsksAgainLikeAWrongPassword) {
  host->faults().add("server=appc user=ALICE refuse=1/1 times=1");
  prompt->answerOk("alice", "secret");
  prompt->answerOk();
  prompt->answerOk("alice", "secret");
  table.connectionFor(location);
  EXPECT_EQ(prompt->logons().size(), 2u);
  EXPECT_EQ(occurrences(hostLog(), "sign-on of ALICE: refused"), 1);
  EXPECT_EQ(occurrences(hostLog(), "sign-on of ALICE: accepted"), 1);
}

TEST_F(RocConnectionTest, ACancelledRetryEndsTheConversationAndAddsNoConnection) {
  prompt->answerOk("alice", "wrong");
  prompt->answerOk();
  prompt->answerCancel();
  EXPECT_THROW(table.connectionFor(location), DdmSmgrLogonCancel);
  EXPECT_EQ(prompt->unanswered(), 0u);
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(trace.count("CvccInitConv"), 1);
  EXPECT_EQ(trace.count("CvccTermConv"), 1);
  // The next call for the location starts from the beginning.
  prompt->answerOk("alice", "secret");
  EXPECT_NE(table.connectionFor(location), nullptr);
  EXPECT_EQ(table.size(), 1u);
}

TEST_F(RocConnectionTest, OpeningsThatFailAreReportedWithMessage176AndEndTheirConversation) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int code;          // the insert of message 176
    int terminations;  // conversations ended
  } cases[] = {
      {"attribute reply without the CCSID",
       [&] { host->faults().add("server=appc request=0x400 omit=0x400B times=1"); }, 3, 1},
      {"attribute reply cut short",
       [&] { host->faults().add("server=appc request=0x400 shorten=10 times=1"); }, 3, 1},
      {"host gone", [&] { host->stop(); }, 1, 0},
  };
  for (const Case& c : cases) {
    c.arrange();
    const std::string text = "could not be started; return code " + std::to_string(c.code);
    const int logged = errorLogCount(text);
    const int ended = trace.count("CvccTermConv");
    prompt->answerOk("alice", "secret");
    try {
      table.connectionFor(location);
      ADD_FAILURE() << c.what << ": opened";
    } catch (const WvccCommException& e) {
      EXPECT_EQ(e.errorId(), 176u) << c.what;
    }
    EXPECT_EQ(errorLogCount(text), logged + 1) << c.what;
    // Ended although the constructor threw.
    EXPECT_EQ(trace.count("CvccTermConv"), ended + c.terminations) << c.what;
    EXPECT_EQ(table.size(), 0u);
  }
}

// A failed exchange is a conversation failure; the connection is lost and leaves the table, so
// that the next call for the location opens a new one (which signs on again).
TEST_F(RocConnectionTest, AFailedExchangeIsAConversationFailure) {
  auto connection = open();
  host->faults().add("server=appc request=0x1301 drop-after=1 times=1");
  EXPECT_EQ(connection->runHostCommand("CHGJOB INQMSGRPY(*DFT)", nullptr), 1);
  EXPECT_TRUE(connection->lost());
  EXPECT_EQ(connection->runHostCommand("CHGJOB INQMSGRPY(*DFT)", nullptr), 1);
  const auto next = open();
  EXPECT_NE(next, connection);
  EXPECT_EQ(next->runHostCommand("CHGJOB INQMSGRPY(*DFT)", nullptr), 0);
  EXPECT_EQ(table.size(), 1u);
}

TEST_F(RocConnectionTest, ThreadsSharingALocationTakeTurns) {
  prompt->answerOk("alice", "secret");  // one prompt only: a second opening would be cancelled
  std::vector<std::shared_ptr<RocConnection>> opened(4);
  std::atomic<int> failures{0};
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        opened[t] = table.connectionFor(location);
        for (int i = 0; i < 20; ++i) {
          HostMessageAreaBuffer area;
          if (opened[t]->runHostCommand("ADDLIBLE LIB(NOSUCH)", area.area()) != 0x30000400 ||
              area.view().count() != 1)
            ++failures;
        }
      });
    }
  }
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(prompt->logons().size(), 1u);
  for (const auto& c : opened) EXPECT_EQ(c, opened[0]);
}

TEST_F(RocConnectionTest, ShutdownEndsEveryConnectionOnce) {
  open();
  const std::string other = location + "B";
  merl::net::writeHostsEntry(other, "127.0.0.1", host->portOffset());
  prompt->answerOk("alice", "secret");
  auto held = table.connectionFor(other);
  table.shutdown();
  EXPECT_EQ(table.size(), 0u);
  // The one nobody holds is ended at once, the held one when its holder lets go.
  EXPECT_EQ(trace.count("CvccTermConv"), 1);
  EXPECT_EQ(held->runHostCommand("CHGJOB INQMSGRPY(*DFT)", nullptr), 0);
  held.reset();
  EXPECT_EQ(trace.count("CvccTermConv"), 2);
  table.shutdown();
  EXPECT_EQ(trace.count("CvccTermConv"), 2);
}

TEST_F(RocConnectionTest, ProcessExitEndsTheConnectionsOfTheProcessWideTable) {
  std::vector<std::string> args = {(merl::programDir() / "roc_exit_probe").string(), location,
                                   "ALICE", "SECRET"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  int status = -1;
  for (int i = 0; i < 3000 && ::waitpid(pid, &status, WNOHANG) != pid; ++i) ::usleep(10000);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The probe's conversation was ended, not just dropped with the process.
  bool ended = false;
  for (int i = 0; i < 1000 && !ended; ++i) {
    ended = hostLog().find("deallocated by the client") != std::string::npos;
    if (!ended) ::usleep(10000);
  }
  EXPECT_TRUE(ended) << hostLog();
  EXPECT_EQ(occurrences(hostLog(), "sign-on of ALICE: accepted"), 1);
}

}  // namespace
