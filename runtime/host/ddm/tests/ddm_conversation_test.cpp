// DdmConversation and its pool end to end against the simulated host started in this process:
// over TCP/IP (the DDM port, or the local redirector GWQCREDI and its call-back for older hosts)
// and over the APPC library stand-in.

#include "runtime/host/ddm/ddm_conversation.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/named/named_file_mapping.h"
#include "platform/net/hosts_file.h"
#include "platform/testing/scoped_env.h"
#include "runtime/datastream/ddm/ddm_value_items.h"
#include "runtime/host/api/export_frame.h"
#include "runtime/host/api/host_server_exports.h"
#include "runtime/host/api/network_exports.h"
#include "runtime/host/ddm/ddm_conversation_pool.h"
#include "runtime/host/ddm/tests/ddm_test_chains.h"
#include "runtime/host/ddm/tests/ddm_test_host.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/host/translation/translation_manager.h"
#include "runtime/testing/appc_trace.h"
#include "runtime/testing/error_log_file.h"
#include "runtime/testing/host_server_fixture.h"
#include "runtime/testing/text_files.h"

namespace {

namespace fs = std::filesystem;
using merl::hostsim::HostCall;
using merl::hostsim::kMessageTypeEscape;
using wvcc::testing::AppcTrace;
using wvcc::testing::awaitLogLines;
using wvcc::testing::errorLogCount;

constexpr U2 kHostMessageReply = 0xD201;
constexpr U2 kMessageData = 0xD116;

// Text in the data-stream CCSID.
std::string host500(std::string text) {
  wvcc::requireTranslationManager().toCcsid(text, DdmConversation::kDataStreamCcsid);
  return text;
}

// The severity of the first reply message of a chain, or -1 without one.
int severity(DdmChain& reply) {
  return reply.hasSeverityCode() ? reply.severityCode() : -1;
}

// The credential mapping named after the system, as far as it exists.
std::string mappingBytes(const std::string& system) {
  std::error_code ec;
  auto mapping = merl::named::NamedFileMapping::open(system, ec);
  if (ec) return "(none)";
  auto view = mapping.mapView(ec);
  return ec ? "(no view)" : std::string(reinterpret_cast<const char*>(view.data()), view.size());
}

class DdmConversationTest : public wvcc::testing::HostServerFixture {
 protected:
  void SetUp() override {
    HostServerFixture::SetUp();
    host = ddm_test::startDdmHost(logFile);
    // Three escape messages of 30,000 characters each: a reply of over 90,000 bytes.
    host->programs().addCommand("BIGMSG", {{}, {}, [](HostCall& call, const auto&) {
                                             for (char c : {'A', 'B', 'C'})
                                               call.send("CPF9897", kMessageTypeEscape, 40,
                                                         std::string(30000, c));
                                             return false;
                                           }});
  }

  void TearDown() override {
    wvcc::testing::setRedirectorProgram(DdmConversation::kRedirectorProgram);
    HostServerFixture::TearDown();
  }

  // A TCP/IP system whose saved logon is `user` with `password`.
  std::string systemWithLogon(const std::string& user, const std::string& password) {
    std::string system = newSystem();
    EXPECT_EQ(WVCC_Set_UserID_and_Password(system.c_str(), user.c_str(), password.c_str()), 0);
    return system;
  }

  // A system whose host servers are older than version 4.2.0.
  std::string downLevelSystem(std::uint32_t version = 0x00030700) {
    host->model().setVersion(version);
    return systemWithLogon("hans", "hanspw");
  }

  // A location reached over APPC at the simulated host.
  std::string appcLocation() {
    static int locations = 0;
    std::string name = "DDMAPPC" + std::to_string(++locations);
    merl::net::writeHostsEntry(name, host->address(), host->portOffset());
    return name;
  }

  // The error id of what connecting throws, or -1 when it connects.
  template <class Exception = WvccCommException>
  long connectFailure(const std::string& location, std::string* text = nullptr) {
    try {
      pool.conversationFor(location);
    } catch (const Exception& e) {
      if (text) *text = e.text();
      return static_cast<long>(e.errorId());
    }
    return -1;
  }

  // The severity of the reply to the host command.
  int submit(DdmConversation& conversation, const std::string& command) {
    DdmChain request(&conversation);
    DdmChain reply(&conversation);
    request.addSubmitRemoteCommand(host500(command));
    if (conversation.sendReceive(request, reply) != 0) return -2;
    return severity(reply);
  }

  DdmConversationPool pool;
};

TEST_F(DdmConversationTest, OneConversationPerLocationWrittenExactly) {
  const std::string system = systemWithLogon("ALICE", "SECRET");
  const auto first = pool.conversationFor(system);
  EXPECT_EQ(pool.conversationFor(system), first);
  EXPECT_TRUE(first->usesTcp());
  EXPECT_EQ(first->dataStreamCcsid(), 500);
  EXPECT_EQ(first->hostVersion(), host->model().version());
  for (int i = 0; i < 2; ++i) EXPECT_EQ(submit(*first, "CHGJOB"), 0);
  EXPECT_EQ(hostLogCount("ddm connected"), 1);
  EXPECT_EQ(hostLogCount("security check of ALICE: 0/0"), 1);

  std::string lower = system;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  WVCC_Set_Network_Type(lower.c_str(), "*TCP");
  EXPECT_EQ(WVCC_Set_UserID_and_Password(lower.c_str(), "ALICE", "SECRET"), 0);
  EXPECT_NE(pool.conversationFor(lower), first);
  EXPECT_EQ(pool.size(), 2u);
  EXPECT_EQ(hostLogCount("ddm connected"), 2);

  // A failed connect leaves nothing behind; the next call connects.
  const std::string third = systemWithLogon("ALICE", "SECRET");
  host->faults().add("server=ddm request=0x1041 drop-after=0 times=1");
  EXPECT_EQ(connectFailure(third), 174);
  EXPECT_EQ(pool.size(), 2u);
  EXPECT_EQ(submit(*pool.conversationFor(third), "CHGJOB"), 0);
  EXPECT_EQ(pool.size(), 3u);
  EXPECT_TRUE(prompt->shown().empty());
}

TEST_F(DdmConversationTest, TheSignOnResultsAsTheHostAnswers) {
  constexpr long kConnected = -1;
  const std::string expired = "TCP: Error during DDM security check, password expired.";
  const struct {
    const char* label;
    std::vector<const char*> faults;
    bool promptAnswers;  // the retry prompt is answered (else cancelled)
    long errorId;
    std::string logged;  // a log line that the connect adds
    int prompts;         // logon dialogs shown
    int connects;        // connections to the DDM server
    int closed;          // of them, closed by the workstation (the pool ends the last)
  } cases[] = {
      {"accepted", {}, false, kConnected, "", 0, 1, 1},
      {"password expired, then accepted",
       {"server=ddm user=ALICE refuse=8/14 times=1"}, true, kConnected, expired, 1, 2, 2},
      {"password refused, then accepted",
       {"server=ddm user=ALICE refuse=8/15 times=1"}, true, kConnected, "", 1, 2, 2},
      {"password refused, prompt cancelled",
       {"server=ddm user=ALICE refuse=8/15"}, false, 129, "", 1, 1, 1},
      {"security manager at level 4",
       {"server=ddm request=0x1041 value=0x1440:4"}, false, 500,
       "TCP: Error during DDM security manager level checking, RC = 120.", 0, 1, 1},
      {"no security manager in the manager levels",
       {"server=ddm request=0x1041 omit=0x1440"}, false, 500,
       "TCP: Error during DDM security manager level checking, RC = 120.", 0, 1, 1},
      {"security mechanism 4",
       {"server=ddm request=0x106D value=0x11A2:4"}, false, 502,
       "TCP: Error during DDM access security, RC = 110.", 0, 1, 1},
      {"security check reply without its code",
       {"server=ddm request=0x106E omit=0x11A4"}, false, 501,
       "TCP: Error during DDM security checking, RC = 100.", 0, 1, 1},
      {"server attributes dropped",
       {"server=ddm request=0x1041 drop-after=0"}, false, 174, wvcc::messageText(174, "1054"), 0,
       1, 0},
      {"access security dropped",
       {"server=ddm request=0x106D drop-after=1"}, false, 502, wvcc::messageText(502, "1054"), 0,
       1, 0},
      {"security check dropped",
       {"server=ddm request=0x106E drop-after=2"}, false, 501, wvcc::messageText(501, "1054"), 0,
       1, 0},
      {"no release level", {"server=ddm request=0x1041 omit=0x115A"}, false, kConnected, "", 0, 1,
       1},
  };
  int connects = 0;
  int closed = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    resetPrompt();
    host->faults().clear();
    for (const char* rule : c.faults) host->faults().add(rule);
    if (c.promptAnswers) {
      prompt->answerOk();  // the box that says the logon was refused
      prompt->answerOk("ALICE", "SECRET");
    } else {
      prompt->answerOk();
      prompt->answerCancel();
    }
    const std::string system = systemWithLogon("ALICE", "SECRET");
    const int loggedBefore = c.logged.empty() ? 0 : errorLogCount(c.logged);
    {
      DdmConversationPool table;
      long id = kConnected;
      try {
        auto conversation = table.conversationFor(system);
        EXPECT_EQ(submit(*conversation, "CHGJOB"), 0);
      } catch (const IException& e) {
        id = static_cast<long>(e.errorId());
        EXPECT_EQ(std::string(e.name()), c.errorId == 129 ? "DdmSmgrLogonCancel"
                                                          : "WvccCommException");
      }
      EXPECT_EQ(id, c.errorId);
    }
    if (!c.logged.empty()) {
      EXPECT_EQ(errorLogCount(c.logged), loggedBefore + 1);
    }
    EXPECT_EQ(static_cast<int>(prompt->logons().size()), c.prompts);
    connects += c.connects;
    closed += c.closed;
    EXPECT_EQ(hostLogCount("ddm connected"), connects);
    // Every conversation the workstation gave up, or the pool ended, is closed.
    EXPECT_EQ(awaitLogLines(logFile, "ddm closed by the client", closed), closed);
  }
}

TEST_F(DdmConversationTest, TheJobCcsidIsAskedOnceAndAgainAfterAFailure) {
  const auto conversation = pool.conversationFor(systemWithLogon("HANS", "HANSPW"));
  const int calls = hostLogCount("call QSYS/QUSRJOBI: completed");
  host->faults().add("server=remote-command request=0x1003 shorten=30 times=1");
  EXPECT_EQ(conversation->jobCcsid(), DdmConversation::kUnknownCcsid);
  EXPECT_EQ(conversation->jobCcsid(), 273);
  EXPECT_EQ(conversation->jobCcsid(), 273);
  EXPECT_EQ(hostLogCount("call QSYS/QUSRJOBI: completed"), calls + 2);

  // A host that does not tell its release is not asked.
  host->faults().add("server=ddm request=0x1041 omit=0x115A");
  const auto silent = pool.conversationFor(systemWithLogon("HANS", "HANSPW"));
  const int before = hostLogCount("call QSYS/QUSRJOBI");
  EXPECT_EQ(silent->jobCcsid(), 37);
  EXPECT_EQ(hostLogCount("call QSYS/QUSRJOBI"), before);
}

TEST_F(DdmConversationTest, OverAppcOnlyTheServerAttributesAreExchanged) {
  AppcTrace trace;
  const std::string location = appcLocation();
  // The allocation is refused: the conversation is ended before the user is asked again.
  prompt->answerOk("hans", "wrong");
  prompt->answerOk();
  prompt->answerOk("hans", "hanspw");
  const auto conversation = pool.conversationFor(location);
  EXPECT_FALSE(conversation->usesTcp());
  EXPECT_EQ(prompt->logons().size(), 2u);
  EXPECT_EQ(trace.count("CvccInitConv"), 2);
  EXPECT_EQ(trace.count("CvccTermConv"), 1);
  const std::string calls = trace.text();
  EXPECT_LT(calls.find("CvccTermConv"), calls.rfind("CvccInitConv"));
  EXPECT_EQ(hostLogCount("received 0x1041"), 1);
  EXPECT_EQ(hostLogCount("received 0x106D"), 0);
  EXPECT_EQ(hostLogCount("received 0x106E"), 0);
  EXPECT_EQ(submit(*conversation, "CHGJOB"), 0);
  // Asked through the remote-operation partner of the same location, without a prompt.
  EXPECT_EQ(conversation->jobCcsid(), 273);
  EXPECT_EQ(prompt->logons().size(), 2u);

  // A partner that cannot be reached (the library's code 1): message 171, error id 171.
  host->stop();
  prompt->answerOk("hans", "hanspw");
  const int logged = errorLogCount(wvcc::messageText(171, "1"));
  EXPECT_EQ(connectFailure(appcLocation()), 171);
  EXPECT_EQ(errorLogCount(wvcc::messageText(171, "1")), logged + 1);
}

TEST_F(DdmConversationTest, LongDssGoInSegmentsAndLongRepliesComeBackWhole) {
  int sent = 0;
  for (const bool tcp : {true, false}) {
    SCOPED_TRACE(tcp ? "TCP/IP" : "APPC");
    std::string location;
    if (tcp) {
      location = systemWithLogon("ALICE", "SECRET");
    } else {
      location = appcLocation();
      prompt->answerOk("alice", "secret");
    }
    const auto conversation = pool.conversationFor(location);
    DdmChain request(conversation.get());
    request.addSubmitRemoteCommand(host500("BIGMSG"));
    request.appendDss(ddm_test::objectDss(70000));  // an object of the command
    request.addSubmitRemoteCommand(host500("CHGJOB"));
    DdmChain reply(conversation.get());
    ASSERT_EQ(conversation->sendReceive(request, reply), 0);
    // The host got the object whole.
    EXPECT_EQ(hostLogCount("1 objects of 69994 bytes"), ++sent);

    // One reply DSS continued over two segments, and the one chained behind it.
    ASSERT_EQ(reply.childCount(), 2u);
    auto& big = dynamic_cast<DdmReplyDss&>(*reply.childAt(0));
    EXPECT_TRUE(big.isContinued());
    EXPECT_TRUE(big.isChained());
    std::string texts;
    for (std::size_t i = 0; i < big.childCount(); ++i) {
      DsItem* message = big.childAt(i);
      if (message->codePoint() != kHostMessageReply) continue;
      if (auto* data = ddmPayload<DdmCharString>(message->find(kMessageData)))
        texts += data->text();
    }
    EXPECT_EQ(texts, std::string(30000, 'A') + std::string(30000, 'B') + std::string(30000, 'C'));
    EXPECT_TRUE(reply.hasSevereReply());
    EXPECT_EQ(reply.childAt(1)->find(0x1149) != nullptr, true);
    auto* last = ddmPayload<DsU2Item>(reply.childAt(1)->find(0x1149));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->value(), 0);
    // The conversation stands where the next exchange begins.
    EXPECT_EQ(submit(*conversation, "CHGJOB"), 0);
  }
}

TEST_F(DdmConversationTest, AnOlderHostIsReachedThroughTheRedirector) {
  const merl::testing::ScopedEnv record("MERL_RECORD_FILE",
                                        (merl::merlHome() / "gwqcredi.args").c_str());
  const std::string system = downLevelSystem();
  const std::string port = std::to_string(1025 + host->portOffset());
  merl::named::MappedView held;
  {
    const auto conversation = pool.conversationFor(system);
    EXPECT_EQ(conversation->hostVersion(), 0x00030700u);
    EXPECT_EQ(mappingBytes(system), std::string("hans      hanspw    \0", 21));
    EXPECT_EQ(wvcc::testing::textFileContent(merl::merlHome() / "gwqcredi.args"),
              "GWQCREDI\n" + system + "\n0.0.0.0\n" + port + "\n");
    // The redirector signed on; the workstation only exchanged the server attributes.
    EXPECT_EQ(hostLogCount("received 0x106D"), 1);
    EXPECT_EQ(hostLogCount("received 0x106E"), 1);
    EXPECT_EQ(hostLogCount("received 0x1041"), 1);
    EXPECT_EQ(submit(*conversation, "CHGJOB"), 0);
    EXPECT_EQ(conversation->jobCcsid(), 273);  // the job the redirector signed on
    std::error_code ec;
    held = merl::named::NamedFileMapping::open(system, ec).mapView(ec);
    ASSERT_FALSE(ec) << ec.message();
    pool.shutdown();
  }
  // The conversation wiped the password when it let the mapping go: a view still held elsewhere
  // shows the user id only.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(held.data()), held.size()),
            std::string("hans      \0\0\0\0\0\0\0\0\0\0\0", 21));
  held.close();
  EXPECT_EQ(mappingBytes(system), "(none)");

  // The call-back port is free again for the next system.
  const std::string second = systemWithLogon("bob", "bobpw");
  EXPECT_EQ(submit(*pool.conversationFor(second), "CHGJOB"), 0);
  EXPECT_EQ(mappingBytes(second), std::string("bob       bobpw     \0", 21));
  EXPECT_EQ(hostLogCount("security check of BOB: 0/0"), 1);
}

TEST_F(DdmConversationTest, AnExistingCredentialMappingIsLeftAsItIs) {
  const std::string system = downLevelSystem();
  EXPECT_EQ(WVCC_Set_UserID_and_Password(system.c_str(), "bob", "bobpw"), 0);
  std::error_code ec;
  auto existing = merl::named::NamedFileMapping::create(system, 21, ec);
  ASSERT_FALSE(ec);
  {
    auto view = existing.mapView(ec);
    std::memcpy(view.data(), "ALICE     SECRET    ", 21);
  }
  {
    const auto conversation = pool.conversationFor(system);
    EXPECT_EQ(mappingBytes(system), std::string("ALICE     SECRET    \0", 21));
    // The redirector signed on with what the mapping holds.
    EXPECT_EQ(hostLogCount("security check of ALICE: 0/0"), 1);
    EXPECT_EQ(hostLogCount("security check of BOB"), 0);
    pool.shutdown();
  }
  // The conversation kept no hold on it.
  existing.close();
  EXPECT_EQ(mappingBytes(system), "(none)");
}

TEST_F(DdmConversationTest, ARedirectorThatDoesNotCallBackEndsTheWaitAtOnce) {
  const struct {
    const char* label;
    const char* program;
    const char* fault;
  } cases[] = {
      {"not there", "GWQCREDI-missing", nullptr},
      {"refused by the host", DdmConversation::kRedirectorProgram,
       "server=ddm request=0x106E refuse=8/15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    host->faults().clear();
    if (c.fault) host->faults().add(c.fault);
    wvcc::testing::setRedirectorProgram(c.program);
    const std::string system = downLevelSystem();
    const int logged = errorLogCount(wvcc::messageText(171, "1060"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(connectFailure(system), 1060);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(errorLogCount(wvcc::messageText(171, "1060")), logged + 1);
    EXPECT_EQ(mappingBytes(system), "(none)");
  }
}

TEST_F(DdmConversationTest, AHostBelowRelease3IsRefused) {
  const std::string system = downLevelSystem(0x00020300);
  const int logged = errorLogCount(wvcc::messageText(189, "V02R03M00"));
  EXPECT_EQ(connectFailure<DdmDownlevelHost>(system), 189);
  EXPECT_EQ(errorLogCount(wvcc::messageText(189, "V02R03M00")), logged + 1);
  EXPECT_EQ(mappingBytes(system), "(none)");
  EXPECT_EQ(pool.size(), 0u);
}

}  // namespace
