// The daemon's two option passes and its server-name list.

#include "daemon/process/daemon_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "daemon/diagnostics/trace.h"
#include "daemon/process/daemon_config.h"
#include "daemon/process/daemon_main.h"
#include "daemon/tcp/framing.h"
#include "daemon/tcp/host_table.h"
#include "daemon/testing/daemon_output.h"
#include "daemon/window/server_administration.h"
#include "platform/ui/testing/scripted_logon_prompt.h"

namespace {

using merl::daemon::testing::CapturedOutput;
using Strings = std::vector<std::string>;

// Runs both passes over "KTXCTCPD" and the arguments, as main does.
struct Passes {
  int trace = -1;
  int options = -1;
};
Passes runPasses(Strings args) {
  args.insert(args.begin(), "KTXCTCPD");
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  Passes result;
  result.trace = TcpProcessTraceArgs(static_cast<int>(args.size()), argv.data());
  if (result.trace)
    result.options = TcpProcessCmdLineArgs(static_cast<int>(args.size()), argv.data());
  return result;
}

std::string errorType(int type) {
  return "Error message of type " + std::to_string(type) + " issued.";
}

struct Case {
  Strings args;
  int trace;    // result of the first pass
  int options;  // of the second (-1: not run)
  std::function<bool(const TcpDaemonConfig&)> fields;
  int error;             // error type shown; 0: none
  std::string function;  // where the last trace line is written
  std::string line;      // the last trace line of that function
};

bool defaults(const TcpDaemonConfig& c) {
  return c.port == 4200 && c.beeps == 1 && c.useDns == 0 && c.announce == 0 && c.dumpTrace == 0 &&
         c.showUserCommands == 0 && c.showInternalCommands == 0 && c.requiredSystemName[0] == 0 &&
         c.requiredMerlPassword[0] == 0;
}

TEST(DaemonOptions, TableOfArguments) {
  const std::string pass2 = "TcpProcessCmdLineArgs";
  const std::string pass1 = "TcpProcessTraceArgs";
  const std::vector<Case> cases = {
      {{}, 1, 1, defaults, 0, pass2, "Starting."},
      {{"-A"},
       1,
       1,
       [](auto& c) { return c.announce == 1; },
       0,
       pass2,
       "Announce incoming connections enabled."},
      {{"/a+"},
       1,
       1,
       [](auto& c) { return c.announce == 1; },
       0,
       pass2,
       "Announce incoming connections enabled."},
      {{"-A", "/a-"},
       1,
       1,
       [](auto& c) { return c.announce == 0; },
       0,
       pass2,
       "Announce incoming connections disabled."},
      {{"-Ax"}, 1, 0, nullptr, 3, pass2, "Incorrect syntax for '-Ax'."},
      {{"-B-"}, 1, 1, [](auto& c) { return c.beeps == 0; }, 0, pass2, "STRMERL beeps disabled."},
      {{"-n"},
       1,
       1,
       [](auto& c) { return c.useDns == 1; },
       0,
       pass2,
       "Use of DNS services enabled."},
      {{"-P=65535"},
       1,
       1,
       [](auto& c) { return c.port == 65535; },
       0,
       pass2,
       "Port value set to 65535."},
      {{"-p=5000abc"},
       1,
       1,
       [](auto& c) { return c.port == 5000; },
       0,
       pass2,
       "Port value set to 5000."},
      {{"-P=65536"}, 1, 0, nullptr, 4, pass2, "Incorrect port value '-P=65536'."},
      {{"-P=0"}, 1, 0, nullptr, 4, pass2, "Incorrect port value '-P=0'."},
      {{"-P=x"}, 1, 0, nullptr, 4, pass2, "Incorrect port value '-P=x'."},
      // Digits beyond any int saturate instead of wrapping into the valid range.
      {{"-P=4294971496"}, 1, 0, nullptr, 4, pass2, "Incorrect port value '-P=4294971496'."},
      {{"-P5000"}, 1, 0, nullptr, 3, pass2, "Incorrect syntax for '-P5000'."},
      {{"-R"},
       1,
       1,
       [](auto& c) { return c.showUserCommands == 1; },
       0,
       pass2,
       "Show user commands enabled."},
      {{"-Ra", "-R-"},
       1,
       1,
       [](auto& c) { return c.showUserCommands == 0 && c.showInternalCommands == 1; },
       0,
       pass2,
       "No user commands will be shown."},
      {{"-ri"},
       1,
       1,
       [](auto& c) { return c.showInternalCommands == 1 && c.showUserCommands == 0; },
       0,
       pass2,
       "Show internal commands enabled."},
      {{"-Rx"}, 1, 0, nullptr, 3, pass2, "Incorrect syntax for '-Rx'."},
      {{"-S=abcdefghij"},
       1,
       1,
       [](auto& c) { return std::string(c.requiredSystemName) == "ABCDEFGHIJ"; },
       0,
       pass2,
       "Required system name set to 'ABCDEFGHIJ'."},
      {{"-S=abcdefghijk"},
       1,
       0,
       nullptr,
       3,
       pass2,
       "Incorrect system name value '-S=abcdefghijk'."},
      {{"-U="}, 1, 0, nullptr, 3, pass2, "Incorrect system user ID value '-U='."},
      {{"-Uqsecofr"}, 1, 0, nullptr, 3, pass2, "Incorrect syntax for '-Uqsecofr'."},
      {{"/y=merl"},
       1,
       1,
       [](auto& c) { return std::string(c.requiredMerlUser) == "MERL"; },
       0,
       pass2,
       "Required MERL user ID set to 'MERL'."},
      // The password is never written in clear.
      {{"-Z=secret"},
       1,
       1,
       [](auto& c) { return std::string(c.requiredMerlPassword) == "SECRET"; },
       0,
       pass2,
       "Required MERL password set to '******'."},
      {{"-Sxyz"}, 1, 0, nullptr, 3, pass2, "Incorrect syntax for '-Sxyz'."},
      {{"-E"}, 1, 0, nullptr, 3, pass2, "Incorrect syntax for '-E'."},
      {{"-Q"}, 1, 0, nullptr, 1, pass2, "Unknown option '-Q'."},
      // A plain word is passed over by the first pass and refused by the second.
      {{"-Tg", "HELLO"}, 1, 0, nullptr, 1, pass2, "Unknown option 'HELLO'."},
      // SERVER ends the second pass: nothing after it is looked at.
      {{"/SERVER", "abc", "-P=1"},
       1,
       1,
       [](auto& c) { return c.port == 4200; },
       0,
       pass2,
       "Starting."},
      {{"-T"}, 0, -1, nullptr, 3, pass1, "Incorrect syntax for '-T'."},
      {{"-Tx"}, 0, -1, nullptr, 3, pass1, "Incorrect syntax for '-Tx'."},
      {{"-C*"}, 0, -1, nullptr, 3, pass1, "Incorrect syntax for '-C*'."},
      {{"-Td"}, 1, 1, [](auto& c) { return c.dumpTrace == 1; }, 0, pass2, "Starting."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    CapturedOutput output(kTraceLevelG);
    tcpDaemonConfig.port = 1;  // the first pass must restore every default
    const Passes result = runPasses(c.args);
    EXPECT_EQ(result.trace, c.trace);
    EXPECT_EQ(result.options, c.options);
    if (c.fields) {
      EXPECT_TRUE(c.fields(tcpDaemonConfig));
    }
    const auto errors = output.traceTexts("TcpShowError");
    EXPECT_EQ(errors, c.error ? Strings{errorType(c.error)} : Strings{});
    const auto lines = output.traceTexts(c.function);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.line);
  }
}

// A wrong password option is shown and traced by its name alone.
TEST(DaemonOptions, AWrongPasswordIsNeverShown) {
  for (const char* argument : {"-Z=ZQ7LONGPASSWD", "-Zq7pw", "/z="}) {
    SCOPED_TRACE(argument);
    auto prompt = std::make_shared<merl::ui::ScriptedLogonPrompt>();
    merl::ui::ScopedLogonPrompt scoped(prompt);
    CapturedOutput output(kTraceLevelG);
    EXPECT_EQ(runPasses({argument}).options, 0);
    const std::string name(argument, 2);
    const std::string expected = argument[2] == '='
                                     ? "Incorrect MERL password value '" + name + "'."
                                     : "Incorrect syntax for '" + name + "'.";
    EXPECT_EQ(output.traceTexts("TcpProcessCmdLineArgs").back(), expected);
    const auto shown = prompt->shown();
    ASSERT_EQ(shown.size(), 1u);
    const auto& box = std::get<merl::ui::MessageBox>(shown[0]);
    EXPECT_NE(box.text.find(name), std::string::npos) << box.text;
    for (const char* secret : {"ZQ7", "Q7PW", "q7pw"}) {
      EXPECT_EQ(box.text.find(secret), std::string::npos) << box.text;
      for (const auto& piece : output.pieces())
        EXPECT_EQ(piece.find(secret), std::string::npos) << piece;
    }
  }
}

// The values of the required-value options leave the process's own arguments, zero byte for
// zero byte, and nothing else does; the passes read them from the copy.
TEST(DaemonOptions, RequiredValuesLeaveTheArgumentArea) {
  const struct {
    std::string given;
    std::string left;  // what stays in the argument area
  } cases[] = {
      {"-Z=zq7pass", std::string("-Z\0\0\0\0\0\0\0\0", 10)},
      {"/s=sysa", std::string("/s\0\0\0\0\0", 7)},
      {"-U=quser", std::string("-U\0\0\0\0\0\0", 8)},
      {"-y=merlusr", std::string("-y\0\0\0\0\0\0\0\0", 10)},
      {"-Z", "-Z"},  // no value: an error of the pass, and nothing to hide
      {"-SERVER", "-SERVER"},
      {"-stop", "-stop"},
      {"-P=4300", "-P=4300"},
      {"-F=/home/user/values", "-F=/home/user/values"},
      {"-Tg", "-Tg"},
  };
  Strings area{"KTXCTCPD"};
  for (const auto& c : cases) area.push_back(c.given);
  std::vector<char*> argv;
  for (auto& arg : area) argv.push_back(arg.data());
  argv.push_back(nullptr);
  merl::daemon::PrivateArguments arguments(static_cast<int>(area.size()), argv.data());
  ASSERT_EQ(arguments.argc(), static_cast<int>(area.size()));
  EXPECT_EQ(arguments.argv()[arguments.argc()], nullptr);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].given);
    EXPECT_EQ(area[i + 1], cases[i].left);
    EXPECT_EQ(std::string(arguments.argv()[i + 1]), cases[i].given);
  }
}

// The copy that the passes read loses the values once the second pass is done, also when it ends
// at an error before it reaches them or at the word SERVER; the values stay in the settings.
TEST(DaemonOptions, TheSecondPassWipesTheValuesItRead) {
  const struct {
    Strings args;
    int options;
  } cases[] = {{{"-Z=zq7pass", "-u=quser"}, 1},
               {{"-P=0", "/y=merlusr"}, 0},
               {{"-s=sysa", "-SERVER", "-Z=later"}, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    CapturedOutput output(kTraceLevelG);
    Strings args{"KTXCTCPD"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(args.size());
    ASSERT_EQ(TcpProcessTraceArgs(argc, argv.data()), 1);
    EXPECT_EQ(TcpProcessCmdLineArgs(argc, argv.data()), c.options);
    for (std::size_t i = 1; i < args.size(); ++i) {
      const std::string& given = c.args[i - 1];
      const bool value = given.size() > 2 && given[2] == '=' && given != "-P=0";
      EXPECT_EQ(args[i], value ? given.substr(0, 2) + std::string(given.size() - 2, '\0') : given);
    }
  }
  EXPECT_STREQ(tcpDaemonConfig.requiredSystemName, "SYSA");
}

TEST(DaemonOptions, TraceLevelsTakeOnlyTheFirstLetter) {
  struct LevelCase {
    Strings args;
    std::vector<int> on;
    std::vector<int> off;
  };
  const std::vector<LevelCase> cases = {
      {{"-Tg", "/tF"}, {kTraceLevelG, kTraceLevelF}, {kTraceLevelL, kTraceLevelD}},
      {{"-Tgf"}, {kTraceLevelG}, {kTraceLevelF}},
      {{"-Ta"}, {kTraceLevelG, kTraceLevelF, kTraceLevelL, kTraceLevelD}, {}},
      {{"-Tl", "-To30"}, {kTraceLevelL}, {kTraceLevelG}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    CapturedOutput output(0);
    EXPECT_EQ(runPasses(c.args).trace, 1);
    for (int level : c.on) EXPECT_TRUE(ipTraceOn(level)) << level;
    for (int level : c.off) EXPECT_FALSE(ipTraceOn(level)) << level;
  }
  ipSetTimeout(60);  // the framing's default, for the tests that follow
}

TEST(DaemonOptions, UpperCaseTraceLinesFollowTheCOption) {
  CapturedOutput output(0);
  runPasses({"-Tg", "-C", "-Z=abc"});
  const auto lines = output.pieces();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("REQUIRED MERL PASSWORD SET TO '***'."), std::string::npos);
  output.clear();
  runPasses({"-Tg", "-C+", "-C-", "-Z=abc"});
  EXPECT_NE(output.pieces().back().find("Required MERL password"), std::string::npos);
}

class ServerNames : public ::testing::Test {
 protected:
  void SetUp() override {
    tcpDaemonConfig = TcpDaemonConfig{};
    merl::daemon::clearHostTable();
  }
  Strings names() const {
    Strings result;
    for (std::size_t slot = 0; slot < kServerNameSlots; ++slot)
      if (auto name = merl::daemon::serverNameInSlot(slot); !name.empty()) result.push_back(name);
    return result;
  }
  CapturedOutput output_{kTraceLevelG};
};

TEST_F(ServerNames, RefusedNamesLeaveTheListUnchanged) {
  TcpAddSvrName("SRV1");
  TcpAddSvrName("NINECHARS");
  TcpAddSvrName("");
  TcpAddSvrName(nullptr);
  TcpAddSvrName("SRV1");
  EXPECT_EQ(names(), Strings{"SRV1"});
  EXPECT_EQ(output_.traceTexts("TcpAddSvrName"),
            (Strings{"Server name 'SRV1' added.", "Server name length of 9 is invalid.",
                     "Server name length of 0 is invalid.", "Server name is NULL.",
                     "Server name 'SRV1' already exists."}));
}

TEST_F(ServerNames, SixtyFifthNameIsNotAddedAndAFreedSlotIsReused) {
  for (int i = 0; i < 64; ++i) TcpAddSvrName(("S" + std::to_string(i)).c_str());
  TcpAddSvrName("LAST");
  EXPECT_EQ(names().size(), 64u);
  EXPECT_EQ(output_.traceTexts("TcpAddSvrName").back(),
            "Server name 'LAST' not added. List is full.");
  TcpRmvSvrName("S3");
  TcpAddSvrName("LAST");
  EXPECT_EQ(merl::daemon::serverNameInSlot(3), "LAST");
}

TEST_F(ServerNames, RemovalTakesTheHostEntryEvenOfAnUnlistedName) {
  TcpAddSvrName("SRV1");
  TcpAddHostEntry("host-a", "SRV1");
  TcpAddHostEntry("host-b", "SRV2");  // its name was refused by a full list, say
  TcpRmvSvrName("SRV2");
  TcpRmvSvrName("SRV1");
  EXPECT_TRUE(names().empty());
  EXPECT_EQ(TcpRemoveHostEntry("SRV1"), -1);
  EXPECT_EQ(TcpRemoveHostEntry("SRV2"), -1);
  EXPECT_EQ(output_.traceTexts("TcpRmvSvrName"),
            (Strings{"Server name 'SRV2' not found.", "Server name 'SRV1' removed."}));
}

TEST_F(ServerNames, ThreadsAddingAtOnceNeverShareASlot) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 8; ++i)
        TcpAddSvrName(("T" + std::to_string(t) + "N" + std::to_string(i)).c_str());
    });
  for (auto& thread : threads) thread.join();
  auto listed = names();
  EXPECT_EQ(listed.size(), 64u);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(std::unique(listed.begin(), listed.end()), listed.end());
}

TEST_F(ServerNames, SlotIsClearedOnlyWhileItHoldsTheName) {
  TcpAddSvrName("OLD");
  TcpRmvSvrName("OLD");
  TcpAddSvrName("NEW");  // a new connection took the slot meanwhile
  EXPECT_FALSE(merl::daemon::clearServerNameSlot(0, "OLD"));
  EXPECT_EQ(names(), Strings{"NEW"});
  EXPECT_TRUE(merl::daemon::clearServerNameSlot(0, "NEW"));
  EXPECT_TRUE(names().empty());
}

TEST_F(ServerNames, EndServersShutsDownEachNameAndKeepsASlotTakenMeanwhile) {
  TcpAddSvrName("SRV1");
  TcpAddSvrName("SRV2");
  std::vector<std::string> calls;
  merl::daemon::setServerAdministration(
      {[&](const char* name, std::uint16_t mode) {
         calls.push_back(std::string("registry ") + name + " " + std::to_string(mode));
         // The server's thread, woken by the shutdown, removes its name, and a new host server
         // takes the slot before the stop clears it.
         TcpRmvSvrName(name);
         if (std::string(name) == "SRV1") TcpAddSvrName("NEW");
         return std::int16_t{0};
       },
       [&](const char* name, std::uint32_t mode) {
         calls.push_back(std::string("connections ") + name + " " + std::to_string(mode));
         return std::uint16_t{0};
       },
       nullptr});
  TcpEndServers();
  merl::daemon::setServerAdministration({});
  EXPECT_EQ(calls, (Strings{"registry SRV1 1", "connections SRV1 1", "registry SRV2 1",
                            "connections SRV2 1"}));
  EXPECT_EQ(names(), Strings{"NEW"});
  EXPECT_EQ(
      output_.traceTexts("TcpEndServers"),
      (Strings{"De-registering server name 'SRV1'.", "SMS de-registration Rc=0.",
               "Server name 'SRV1' removed.", "De-registering server name 'SRV2'.",
               "SMS de-registration Rc=0.", "Server name 'SRV2' removed.", "2 servers ended."}));
}

}  // namespace
