// The sign-on of a host-server connection against the simulated host over loopback.

#include "runtime/host/hostserver/host_server_connection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/named/named_file_mapping.h"
#include "platform/net/hosts_file.h"
#include "runtime/host/api/host_server_exports.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/error_log.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/host/hostserver/connection_texts.h"
#include "runtime/testing/error_log_file.h"
#include "runtime/testing/host_server_fixture.h"

namespace {

using merl::hostsim::HostCall;
using merl::hostsim::ProgramParameter;
using merl::hostsim::UserProfile;
using merl::ui::ChangePasswordBox;
using merl::ui::LogonBox;
using merl::ui::MessageBox;
using wvcc::testing::errorLogCount;

class HostServerConnectionTest : public wvcc::testing::HostServerFixture {
 protected:
  // A system whose saved logon is `user` with `password`.
  std::string systemWithLogon(const char* user, const char* password) {
    std::string system = newSystem();
    EXPECT_EQ(WVCC_Set_UserID_and_Password(system.c_str(), user, password), 0);
    return system;
  }

  // The error id of what the sign-on throws, or -1 when it signs on.
  template <class Exception = WvccCommException>
  long signOnFailure(const std::string& system) {
    try {
      HostServerConnection connection(system.c_str());
    } catch (const Exception& e) {
      return static_cast<long>(e.errorId());
    }
    return -1;
  }

  // The ids of the message boxes shown, in order.
  std::vector<unsigned long> boxesShown() const {
    std::vector<unsigned long> ids;
    for (const auto& shown : prompt->shown())
      if (const auto* box = std::get_if<MessageBox>(&shown)) ids.push_back(box->textId);
    return ids;
  }
};

// A credential mapping named after the system, `size` bytes long, starting with `bytes`.
merl::named::NamedFileMapping credentialMapping(const std::string& system, const std::string& bytes,
                                                std::size_t size) {
  std::error_code ec;
  auto mapping = merl::named::NamedFileMapping::create(system, size, ec);
  EXPECT_FALSE(ec) << ec.message();
  auto view = mapping.mapView(ec);
  EXPECT_FALSE(ec) << ec.message();
  std::memcpy(view.data(), bytes.data(), std::min(bytes.size(), size));
  return mapping;
}

TEST_F(HostServerConnectionTest, SignsOnAndLearnsTheJobCcsidAndHostVersionThenSignsOff) {
  // Saved in lower case: the sign-on upper-cases both values.
  const std::string system = systemWithLogon("hans", "hanspw");
  {
    HostServerConnection connection(system.c_str());
    unsigned short ccsid = 0;
    EXPECT_EQ(connection.queryJobCcsid(&ccsid), 0);
    EXPECT_EQ(ccsid, 273);
    unsigned long version = 0;
    EXPECT_EQ(connection.queryHostVersion(&version), 0);
    EXPECT_EQ(version, host->model().version());
    EXPECT_EQ(hostLogCount("sign-on of HANS: 0/0"), 1);
    EXPECT_EQ(hostLogCount("end of session"), 0);
  }
  EXPECT_EQ(wvcc::testing::awaitLogLines(logFile, "end of session", 1), 1);
  EXPECT_TRUE(prompt->shown().empty());
}

TEST_F(HostServerConnectionTest, AJobCcsidOf65535IsTheServerCcsid) {
  UserProfile user;
  user.name = user.password = "HEXUSER";
  user.ccsid = 65535;
  host->model().setUser(user);
  HostServerConnection connection(systemWithLogon("HEXUSER", "HEXUSER").c_str());
  unsigned short ccsid = 0;
  connection.queryJobCcsid(&ccsid);
  EXPECT_EQ(ccsid, host->model().systemCcsid());
}

TEST_F(HostServerConnectionTest, AFailedJobInformationCallEndsTheSignOnWith206) {
  host->programs().addProgram("QSYS", "QUSRJOBI",
                              [](HostCall& call, std::vector<ProgramParameter>&) {
                                return call.fail("CPF3C53", "Job not found.");
                              });
  // The host answers a failed call with return code 0x0500.
  const int before209 = errorLogCount(wvcc::messageText(209, "1280"));
  const int before206 = errorLogCount(wvcc::messageText(206, "1280"));
  EXPECT_EQ(signOnFailure(systemWithLogon("ALICE", "SECRET")), 206);
  EXPECT_EQ(errorLogCount(wvcc::messageText(209, "1280")), before209 + 1);
  EXPECT_EQ(errorLogCount(wvcc::messageText(206, "1280")), before206 + 1);
}

TEST_F(HostServerConnectionTest, ACredentialMappingOfTheFullSizeSignsOnWithoutAsking) {
  using namespace std::string_view_literals;
  enum class Asked { kNever, kFirst, kAfterRefusal };
  const struct {
    std::string_view bytes;
    std::size_t size;
    Asked asked;
    const char* signOn;  // what the host sees first
  } cases[] = {
      {"ALICE     SECRET    \0"sv, 21, Asked::kNever, "sign-on of ALICE: 0/0"},
      {"ALICE     SECRET\0"sv, 21, Asked::kNever, "sign-on of ALICE: 0/0"},         // padded
      {"ALICE     SECRET    XXXXX"sv, 25, Asked::kNever, "sign-on of ALICE: 0/0"},  // 20 at most
      {"ALICE\0    SECRET    \0"sv, 21, Asked::kAfterRefusal, "sign-on of ALICE: 3/11"},
      {"ALICE     SECRET    "sv, 20, Asked::kFirst, "sign-on of BOB: 0/0"},  // too small
  };
  for (const auto& c : cases) {
    resetPrompt();
    if (c.asked == Asked::kFirst) prompt->answerOk("BOB", "BOBPW");
    if (c.asked == Asked::kAfterRefusal) {
      prompt->answerOk();  // the refused-logon box
      prompt->answerOk("ALICE", "SECRET");
    }
    const std::string system = newSystem();
    auto mapping = credentialMapping(system, std::string(c.bytes), c.size);
    const int before = hostLogCount(c.signOn);
    try {
      HostServerConnection connection(system.c_str());
    } catch (const IException& e) {
      ADD_FAILURE() << c.bytes << ": " << e.text();
    }
    EXPECT_EQ(hostLogCount(c.signOn), before + 1) << c.bytes;
    EXPECT_EQ(prompt->shown().empty(), c.asked == Asked::kNever) << c.bytes;
    EXPECT_EQ(prompt->unanswered(), 0u) << c.bytes;
  }
}

TEST_F(HostServerConnectionTest, CredentialsEnteredForAnotherSystemAreNeverSent) {
  // The last logon was for another system, as BOB.
  const std::string other = systemWithLogon("BOB", "BOBPW");
  std::string user, password;
  DdmGlobal::securMgr()->RequestUidPwd(other, user, password);
  ASSERT_EQ(SecurityManager::rmtLoc(), other);

  const std::string system = newSystem();
  auto mapping = credentialMapping(system, "ALICE     SECRET    ", 21);
  HostServerConnection connection(system.c_str());
  EXPECT_EQ(hostLogCount("sign-on of ALICE: 0/0"), 1);
  EXPECT_EQ(hostLogCount("sign-on of BOB"), 0);
}

TEST_F(HostServerConnectionTest, CredentialsLastEnteredForThisSystemTakeThePlaceOfTheFoundOnes) {
  const std::string system = systemWithLogon("ALICE", "SECRET");
  std::string user, password;
  DdmGlobal::securMgr()->RequestUidPwd(system, user, password);
  auto mapping = credentialMapping(system, "ALICE     STALE     ", 21);
  HostServerConnection connection(system.c_str());
  EXPECT_EQ(hostLogCount("sign-on of ALICE: 0/0"), 1);
  EXPECT_EQ(hostLogCount("sign-on of ALICE: 3/11"), 0);
}

TEST_F(HostServerConnectionTest, ARefusedPasswordPromptsAgainAndSignsOnAnew) {
  prompt->answerOk("ALICE", "WRONG");
  prompt->answerOk();  // the refused-logon box
  prompt->answerOk("ALICE", "SECRET");
  HostServerConnection connection(newSystem().c_str());
  EXPECT_EQ(hostLogCount("sign-on of ALICE: 3/11"), 1);
  EXPECT_EQ(hostLogCount("sign-on of ALICE: 0/0"), 1);
  const auto shown = prompt->shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<LogonBox>(shown[0]));
  EXPECT_EQ(std::get<MessageBox>(shown[1]).textId, 0x1616u);
  EXPECT_EQ(std::get<LogonBox>(shown[2]).userId, "ALICE");
}

TEST_F(HostServerConnectionTest, ACancelledPromptEndsTheSignOn) {
  EXPECT_EQ(signOnFailure<DdmSmgrLogonCancel>(newSystem()), 129);
}

TEST_F(HostServerConnectionTest, OtherRefusalsEndTheSignOnWith205AndOfferNoPasswordChange) {
  const char* rules[] = {
      "server=remote-command refuse=4/1",
      "server=remote-command refuse=1/1",
      // A seeds exchange that fails: refused, cut short, or answered with a return code.
      "server=remote-command request=0x7001 refuse=1/0",
      "server=remote-command request=0x7001 refuse=3/13",
      "server=remote-command request=0x7001 truncate=10",
  };
  for (const char* rule : rules) {
    host->faults().clear();
    host->faults().add(rule);
    const int before = errorLogCount(wvcc::messageText(205, "3"));
    EXPECT_EQ(signOnFailure(systemWithLogon("ALICE", "SECRET")), 205) << rule;
    EXPECT_EQ(errorLogCount(wvcc::messageText(205, "3")), before + 1) << rule;
    EXPECT_TRUE(prompt->shown().empty()) << rule;
  }
}

TEST_F(HostServerConnectionTest, AnExpiredPasswordIsChangedOnTheSignonServerAndSavedWhenAsked) {
  const std::string system = systemWithLogon("oldpw", "oldpw");
  prompt->answerYes();
  prompt->answerChangePassword("newpw1", "newpw1", true);
  {
    HostServerConnection connection(system.c_str());
    EXPECT_EQ(hostLogCount("sign-on of OLDPW: 3/13"), 1);
    EXPECT_EQ(hostLogCount("password change of OLDPW: 0/0"), 1);
    EXPECT_EQ(hostLogCount("sign-on of OLDPW: 0/0"), 1);
    EXPECT_EQ(host->model().user("OLDPW")->password, "NEWPW1");
    EXPECT_EQ(SecurityManager::tempPwd(), "newpw1");
    EXPECT_FALSE(std::filesystem::exists(merl::nvkcomDir() / "GWQCSEC.TXT")) << "not before exit";
  }
  const auto shown = prompt->shown();
  ASSERT_EQ(shown.size(), 2u);
  const auto& question = std::get<MessageBox>(shown[0]);
  EXPECT_EQ(question.textId, 5701u);
  EXPECT_NE(question.text.find("oldpw"), std::string::npos);
  EXPECT_NE(question.text.find(system), std::string::npos);
  EXPECT_EQ(std::get<ChangePasswordBox>(shown[1]).userId, "oldpw");

  // Saved as changed, whatever the security manager held before.
  const std::vector<SMelement> saved = SecurityManager().requestSetofEntries();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].location, system);
  EXPECT_EQ(saved[0].userId, "oldpw");
  EXPECT_EQ(saved[0].password, "newpw1");
  EXPECT_EQ(saved[0].passwordAbsent, 0);
}

TEST_F(HostServerConnectionTest, AChangedPasswordServesItsOwnSystemOnly) {
  // The last logon was for another system, as BOB.
  const std::string other = systemWithLogon("BOB", "BOBPW");
  { HostServerConnection first(other.c_str()); }
  // This system's credentials come from a credential mapping, and its password has expired.
  const std::string system = newSystem();
  auto mapping = credentialMapping(system, "OLDPW     OLDPW     ", 21);
  prompt->answerYes();
  prompt->answerChangePassword("NEWPW1", "NEWPW1", false);
  { HostServerConnection changed(system.c_str()); }
  EXPECT_EQ(hostLogCount("password change of OLDPW: 0/0"), 1);

  // The other system still signs on with its own password, without asking anybody.
  EXPECT_EQ(signOnFailure<IException>(other), -1);
  EXPECT_EQ(hostLogCount("sign-on of BOB: 0/0"), 2);
  EXPECT_EQ(hostLogCount("sign-on of BOB: 3/11"), 0);
  // And this system, once its mapping is gone, with the new password.
  mapping.close();
  EXPECT_EQ(signOnFailure<IException>(system), -1);
  EXPECT_EQ(hostLogCount("sign-on of OLDPW: 0/0"), 2);
  EXPECT_EQ(prompt->unanswered(), 0u);
  EXPECT_EQ(prompt->shown().size(), 2u) << "the question and the change dialog only";
}

TEST_F(HostServerConnectionTest, ChangedPasswordsSavedByConnectionsEndingAtOnceAreAllKept) {
  constexpr int kSystems = 8;
  std::vector<std::string> systems;
  std::vector<std::unique_ptr<HostServerConnection>> connections;
  for (int i = 0; i < kSystems; ++i) {
    const std::string user = "EXP" + std::to_string(i);
    UserProfile expired;
    expired.name = expired.password = user;
    expired.expired = true;
    host->model().setUser(expired);
    systems.push_back(systemWithLogon(user.c_str(), user.c_str()));
    prompt->answerYes();
    prompt->answerChangePassword("NEW" + std::to_string(i), "NEW" + std::to_string(i), true);
    connections.push_back(std::make_unique<HostServerConnection>(systems.back().c_str()));
  }
  // Each connection saves its change when it goes; all go at the same moment.
  std::atomic<bool> go{false};
  std::vector<std::thread> enders;
  for (auto& connection : connections)
    enders.emplace_back([&go, &connection] {
      while (!go) std::this_thread::yield();
      connection.reset();
    });
  go = true;
  for (auto& ender : enders) ender.join();

  const std::vector<SMelement> saved = SecurityManager().requestSetofEntries();
  ASSERT_EQ(saved.size(), static_cast<std::size_t>(kSystems));
  for (int i = 0; i < kSystems; ++i) {
    auto it = std::find_if(saved.begin(), saved.end(),
                           [&](const SMelement& e) { return e.location == systems[i]; });
    ASSERT_NE(it, saved.end()) << systems[i];
    EXPECT_EQ(it->password, "NEW" + std::to_string(i));
  }
}

TEST_F(HostServerConnectionTest, TheChangeDialogAsksUntilTheEntriesAgreeAndTheHostTakesThem) {
  const std::string system = systemWithLogon("OLDPW", "OLDPW");
  prompt->answerYes();
  prompt->answerChangePassword("NEW1", "NEW2", false);    // differ: the host is not asked
  prompt->answerOk();                                     // the box that says so
  prompt->answerChangePassword("OLDPW", "OLDPW", false);  // the host refuses: 3/22
  prompt->answerOk();                                     // the box that says why
  prompt->answerChangePassword("NEWPW2", "NEWPW2", false);
  {
    HostServerConnection connection(system.c_str());
    EXPECT_EQ(hostLogCount("password change of OLDPW: 3/22"), 1);
    EXPECT_EQ(hostLogCount("password change of OLDPW: 0/0"), 1);
    EXPECT_EQ(hostLogCount("password change of OLDPW"), 2);
    EXPECT_EQ(hostLogCount("sign-on of OLDPW: 0/0"), 1);
  }
  EXPECT_EQ(boxesShown(), (std::vector<unsigned long>{5701, 5700, 5888 + 22}));
  EXPECT_EQ(prompt->unanswered(), 0u);
  EXPECT_FALSE(std::filesystem::exists(merl::nvkcomDir() / "GWQCSEC.TXT")) << "not asked to save";
}

TEST_F(HostServerConnectionTest, ADeclinedOrCancelledChangeAsksForOtherCredentials) {
  for (bool decline : {true, false}) {
    const std::string system = systemWithLogon("OLDPW", "OLDPW");
    if (decline) {
      prompt->answerNo();
    } else {
      prompt->answerYes();
      prompt->answerCancel();  // the change dialog
    }
    prompt->answerOk();  // the refused-logon box
    prompt->answerOk("ALICE", "SECRET");
    const int before = hostLogCount("sign-on of ALICE: 0/0");
    HostServerConnection connection(system.c_str());
    EXPECT_EQ(hostLogCount("sign-on of ALICE: 0/0"), before + 1) << decline;
    EXPECT_EQ(prompt->unanswered(), 0u) << decline;
  }
  EXPECT_EQ(hostLogCount("password change of"), 0);
}

// Notes whether the sign-on marker is in the current directory when a logon dialog comes up.
class MarkerWatchingPrompt : public merl::ui::ScriptedLogonPrompt {
 public:
  merl::ui::BoxAnswer logon(LogonBox& box) override {
    if (std::filesystem::exists("_tmp_.txt")) markerSeen = true;
    return ScriptedLogonPrompt::logon(box);
  }
  std::atomic<bool> markerSeen{false};
};

TEST_F(HostServerConnectionTest, TheSignOnMarkerGoesHoweverTheSignOnEnds) {
  const auto directory = std::filesystem::current_path();
  std::filesystem::current_path(merl::merlHome());
  UserProfile expired;
  expired.name = expired.password = "EXPIRED";
  expired.expired = true;
  host->model().setUser(expired);
  const struct {
    const char* name;
    const char* user;
    const char* password;
    const char* fault;
    std::function<void(merl::ui::ScriptedLogonPrompt&)> script;
    long failure;       // the error id thrown, -1 for none
    bool promptsAfter;  // a logon dialog comes up after a start-server attempt
  } cases[] = {
      {"signed on", "ALICE", "SECRET", nullptr, [](auto&) {}, -1, false},
      {"refused, then cancelled", "ALICE", "WRONG", nullptr,
       [](auto& p) {
         p.answerOk(); /* the refused-logon box; then the dialog is cancelled */
       },
       129, true},
      {"expired, change declined, then cancelled", "EXPIRED", "EXPIRED", nullptr,
       [](auto& p) {
         p.answerNo();
         p.answerOk();
       },
       129, true},
      {"another refusal", "ALICE", "SECRET", "server=remote-command refuse=4/1", [](auto&) {}, 205,
       false},
  };
  for (const auto& c : cases) {
    auto watching = std::make_shared<MarkerWatchingPrompt>();
    merl::ui::setLogonPrompt(watching);
    c.script(*watching);
    host->faults().clear();
    if (c.fault) host->faults().add(c.fault);
    const std::string system = systemWithLogon(c.user, c.password);
    long failure = -1;
    try {
      HostServerConnection connection(system.c_str());
    } catch (const IException& e) {
      failure = static_cast<long>(e.errorId());
    }
    EXPECT_EQ(failure, c.failure) << c.name;
    EXPECT_EQ(watching->markerSeen.load(), c.promptsAfter) << c.name;
    EXPECT_FALSE(std::filesystem::exists("_tmp_.txt")) << c.name;
  }
  merl::ui::setLogonPrompt(prompt);
  std::filesystem::current_path(directory);
}

TEST_F(HostServerConnectionTest, AChangeRefusedWithAnotherCodeEndsTheSignOnWithThatCode) {
  host->faults().add("server=signon refuse=2/5");
  const std::string system = systemWithLogon("OLDPW", "OLDPW");
  prompt->answerYes();
  prompt->answerChangePassword("NEWPW1", "NEWPW1", true);
  EXPECT_EQ(signOnFailure(system), 2);
  EXPECT_EQ(errorLogCount("Primary error return code '2' and secondary error return code '5' "
                          "received when changing password at host '" +
                          system + "'."),
            1);
  EXPECT_EQ(host->model().user("OLDPW")->password, "OLDPW");
}

TEST_F(HostServerConnectionTest, AFailedConnectShowsAndKeepsItsTextAndThrowsItsCode) {
  const std::string unknown = "no-such-host.invalid";
  WVCC_Set_Network_Type(unknown.c_str(), "*TCP");
  const std::string stopped = systemWithLogon("ALICE", "SECRET");
  const struct {
    std::string system;
    int code;
  } cases[] = {{unknown, 2001}, {stopped, 1061}};
  host->stop();
  for (const auto& c : cases) {
    resetPrompt();
    if (c.system == unknown) prompt->answerOk("ALICE", "SECRET");
    EXPECT_EQ(signOnFailure(c.system), c.code);
    const std::string text = wvcc::transportFailureText(c.code, c.system);
    EXPECT_EQ(DdmGlobal::errorLog()->lastErrorText(), text);
    EXPECT_EQ(boxesShown(), std::vector<unsigned long>{wvcc::transportFailureTextId(c.code)});
    // The port the connection was tried on: the system's port offset is added.
    const std::string port = std::to_string(merl::net::systemPort(c.system, 8475));
    EXPECT_EQ(
        errorLogCount("Error return code '" + std::to_string(c.code) +
                      "' received when connecting to host '" + c.system + "' port '" + port + "'."),
        1);
    EXPECT_EQ(errorLogCount(text), 1);
  }
}

}  // namespace
