// What MERLSRV tells its user, as a process against the daemon and the simulated host, on the
// STRMERL variant and on the daemon-served variant: a failing host command's own messages and a
// non-zero exit status, output that is text only, messages that name what they are about, one
// logon question for a LIBL that cannot sign on, the named limit of a daemon-served request, a
// PJMLIST that lacks its kind of list; and the reason of a daemon-served host that is down, given
// by every request to it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/host_ports.h"
#include "request/testing/member_host.h"
#include "request/testing/served_aliases.h"
#include "tools/console/tests/merlsrv_run.h"
#include "tools/console/tests/merlsrv_variants.h"

namespace merl::console {
namespace {

namespace fs = std::filesystem;
using request::testing::MemberHost;
using testing::errorLog;
using testing::kVariants;
using testing::runMerlsrv;
using testing::serverOf;
using testing::Variant;
using testing::variantName;
using Lines = std::vector<std::string>;

// Whether every byte of the lines is printable text of the workstation's code page.
bool printableText(const Lines& lines) {
  return std::all_of(lines.begin(), lines.end(), [](const std::string& line) {
    return std::all_of(line.begin(), line.end(), [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return byte >= 0x20 && byte != 0x7F;
    });
  });
}

class MerlsrvUserTextsTest : public ::testing::TestWithParam<Variant> {
 protected:
  static void SetUpTestSuite() {
    host_ = new MemberHost;
    fs::create_directories(host_->dir() / "libraries/MYLIB/QEMPTY");
    host_->seed("MYLIB/QRPGSRC(HELLO)", {{100, 230101, host_->text("HELLO")}}, "RPGLE");
    std::ofstream(host_->dir() / "libraries/MYLIB/MYMSGF.msgf") << "USR0001 30|First|Second\n";
    fs::create_directories(host_->dir() / "projects");
    std::ofstream(host_->dir() / "projects/TEST")
        << "project TST1|000|Test project\n"
           "group DEV|MYLIB|P1|ABC|PROD|D1| |Development\n"
           "part DEV|TXT|HELLO|TXT||P1|20230101|120000|MYLIB|QTXTSRC|Hello part\n";
    ASSERT_TRUE(host_->start()) << host_->failure();
  }
  static void TearDownTestSuite() {
    delete host_;
    host_ = nullptr;
  }
  void SetUp() override { testing::freshTmpDir(); }

  static const char* server() { return serverOf(GetParam()); }
  static std::string suffix() { return GetParam() == Variant::kClassic ? "C" : "S"; }

  static MemberHost* host_;
};

MemberHost* MerlsrvUserTextsTest::host_ = nullptr;

TEST_P(MerlsrvUserTextsTest, AFailingHostCommandShowsItsMessageAndFails) {
  const auto run = runMerlsrv({"EXEC", server(), "CRTLIB", "LIB(MYLIB)"});
  EXPECT_EQ(run.status, 1);
  const std::string echo = std::string("\"EXEC ") + server() + " CRTLIB LIB(MYLIB) \"";
  EXPECT_EQ(run.lines,
            (Lines{"CPF2111", "Library MYLIB already exists.",
                   "Message CPF2111: Library MYLIB already exists.",
                   "E The request " + echo + " was refused or ended with error messages."}));
  const Lines log = errorLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].substr(0, 7), "KTX2083");
}

TEST_P(MerlsrvUserTextsTest, ASucceedingHostCommandPrintsTextOnly) {
  const std::string library = "NEWX" + suffix();
  const auto run = runMerlsrv({"EXEC", server(), "CRTLIB", "LIB(" + library + ")"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(printableText(run.lines)) << ::testing::PrintToString(run.lines);
  EXPECT_EQ(run.lines, (Lines{"CPC2102", "Library " + library + " created.",
                              "Message CPC2102: Library " + library + " created."}));
}

// Each message that has a place for a name gets the name of what the command was about.
TEST_P(MerlsrvUserTextsTest, EveryMessageNamesWhatItIsAbout) {
  const struct {
    std::vector<std::string> words;
    std::string line;
  } cases[] = {
      {{"LIST", server(), "mylib/qempty(*all)"}, "W Nothing matches \"mylib/qempty(*all)\"."},
      // A member type that the workstation selects, of which the file holds none.
      {{"LIST", server(), "mylib/qrpgsrc", "mbrtype(cobol)"},
       "W Nothing matches \"mylib/qrpgsrc mbrtype(cobol)\"."},
      {{"PJMLIST", server(), "prj(nosuch)", "(", "PACK"}, "W Nothing matches \"PRJ(NOSUCH)\"."},
      // The host's codes of a missing member and file: the lines name the message and its file.
      {{"MSG", server(), "usr0002", "mylib/mymsgf"},
       "E The message \"USR0002\" was not found in the message file \"MYLIB/MYMSGF\"."},
      {{"MSG", server(), "cpf0006"},
       "E The message \"CPF0006\" was not found in the host's default message file."},
      {{"MSG", server(), "usr0001", "mylib/nomsgf"},
       "E The message file \"MYLIB/NOMSGF\" was not found on the host."},
      {{"SHUTDOWN", "NOSUCH"}, "E The host server \"NOSUCH\" is not active."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const auto run = runMerlsrv(c.words);
    EXPECT_EQ(run.status, 1);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_NE(run.lines.back().find(c.line), std::string::npos)
        << ::testing::PrintToString(run.lines);
    EXPECT_EQ(run.lines.back().find("\"\""), std::string::npos) << run.lines.back();
  }
}

// The host lists a project-manager list of one kind only: a PJMLIST that names none is not sent,
// and one that names it gets its list.
TEST_P(MerlsrvUserTextsTest, APjmListWithoutItsKindSaysSo) {
  const auto none = runMerlsrv({"PJMLIST", server(), "prj(test)"});
  EXPECT_EQ(none.status, 1);
  ASSERT_FALSE(none.lines.empty());
  EXPECT_EQ(none.lines[0],
            "MERLSRV: PJMLIST needs the kind of list as an option: PROJLIST, GROUPLIST or "
            "PARTLIST");

  const auto projects = runMerlsrv({"PJMLIST", server(), "prj(test)", "(", "PROJLIST"});
  EXPECT_EQ(projects.status, 1);
  ASSERT_EQ(projects.lines.size(), 2u) << ::testing::PrintToString(projects.lines);
  EXPECT_NE(projects.lines[0].find("TEST"), std::string::npos) << projects.lines[0];
  EXPECT_EQ(projects.lines[1], "I There is no more data.");
}

TEST_P(MerlsrvUserTextsTest, ARequestTooLongForADaemonServedServerNamesTheLimit) {
  const std::string name = "MYLIB/" + std::string(5000, 'X');
  const auto run = runMerlsrv({"LIST", server(), name});
  EXPECT_EQ(run.status, 1);
  ASSERT_EQ(run.lines.size(), 1u);
  if (GetParam() == Variant::kServed)
    EXPECT_EQ(run.lines[0],
              "E The request is too long: a daemon-served server takes at most 1273 bytes of "
              "request data.");
  else
    EXPECT_EQ(run.lines[0].find("too long"), std::string::npos) << run.lines[0];
}

// Without a display the logon window cannot ask: the library-list window's sign-on is cancelled
// once, and nothing asks again. A daemon-served server is signed on by the daemon already.
TEST_P(MerlsrvUserTextsTest, ALiblThatCannotSignOnAsksOnce) {
  const fs::path errors = merlHome() / "NVKCOM/GWQCERRS.LOG";
  fs::remove(errors);
  const auto run = runMerlsrv({"LIBL", server()}, true);
  EXPECT_EQ(run.status, 0);
  const std::size_t asked = GetParam() == Variant::kClassic ? 1 : 0;
  EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(),
                       "Host Logon: closed, there is no display to show it on."),
            static_cast<std::ptrdiff_t>(asked))
      << ::testing::PrintToString(run.lines);
  const Lines logged = testing::readLines(errors);
  EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                          [](const std::string& line) {
                            return line.ends_with("The logon was cancelled by the user.");
                          }),
            static_cast<std::ptrdiff_t>(asked))
      << ::testing::PrintToString(logged);
}

INSTANTIATE_TEST_SUITE_P(Variants, MerlsrvUserTextsTest, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return variantName(info.param); });

// A daemon-served system whose host servers do not run: the daemon cannot set it up, and
// MERLSRV says why, as the daemon found it; the connection log names the port really used.
TEST(MerlsrvSetUpReasonTest, TheDaemonsReasonReachesTheUser) {
  testing::freshTmpDir();
  MemberHost host;
  ASSERT_TRUE(host.start()) << host.failure();
  constexpr long kNobodysOffset = 41000;  // 127.0.0.254 serves nothing on any port
  const long offset = host.relay().portOffset();
  request::testing::configureServedAliases(
      {{MemberHost::kServedServer, "127.0.0.1", offset, "ALICE", "SECRET"},
       {MemberHost::kServedDoubleByteServer, "127.0.0.1", offset, "KENJI", "SECRET"},
       {"DEADSYS", "127.0.0.254", kNobodysOffset, "ALICE", "SECRET"}});
  ASSERT_TRUE(request::testing::waitForActiveServer("DEADSYS"));
  const fs::path errors = merlHome() / "NVKCOM/GWQCERRS.LOG";
  fs::remove(errors);

  const auto run = runMerlsrv({"LIST", "DEADSYS", "MYLIB/QTXTSRC(*ALL)"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.lines, (Lines{"E The sign-on, or the set-up of the connection to the host, failed.",
                              "The host system DEADSYS refused the connection. Check that its "
                              "host servers are started."}));
  const Lines logged = testing::readLines(errors);
  const std::string port =
      "port '" + std::to_string(kNobodysOffset + host::kRemoteCommandServerPort) + "'";
  EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [&](const std::string& line) {
    return line.find(port) != std::string::npos;
  })) << ::testing::PrintToString(logged);
}

// Every request to a daemon-served system that is down ends at once and says why, the second
// time as the first: the daemon keeps the set-up's reason, and an EXEC does not ask the host
// again and again for the answer that cannot come. The logs grow by a few lines a command.
TEST(MerlsrvSetUpReasonTest, EveryRequestToADownHostSaysWhyEachTime) {
  const fs::path tmp = testing::freshTmpDir();
  MemberHost host;
  ASSERT_TRUE(host.start()) << host.failure();
  constexpr long kNobodysOffset = 42000;  // 127.0.0.254 serves nothing on any port
  request::testing::configureServedAliases(
      {{MemberHost::kServedServer, "127.0.0.1", host.relay().portOffset(), "ALICE", "SECRET"},
       {"DEADSYS", "127.0.0.254", kNobodysOffset, "ALICE", "SECRET"}});
  ASSERT_TRUE(request::testing::waitForActiveServer("DEADSYS"));
  const fs::path errors = merlHome() / "NVKCOM/GWQCERRS.LOG";
  const fs::path local = tmp / "HELLO.TXT";
  std::ofstream(local) << "HELLO\n";
  const std::vector<std::string> commands[] = {
      {"EXEC", "DEADSYS", "CRTLIB", "X3"},
      {"GET", "DEADSYS", "MYLIB/QTXTSRC(HELLO)", (tmp / "COPY.TXT").string()},
      {"PUT", "DEADSYS", local.string(), "MYLIB/QTXTSRC(HELLO)"},
      {"LIST", "DEADSYS", "MYLIB/QTXTSRC(*ALL)"},
      {"MSG", "DEADSYS", "CPF0006"},
      {"PJMLIST", "DEADSYS", "PRJ(TST1)", "(", "PROJLIST"},
  };
  constexpr std::size_t kFewLines = 8;
  constexpr std::size_t kFewLogLines = 12;  // of the daemon's set-up and of MERLSRV
  for (int round = 1; round <= 2; ++round) {
    for (const auto& words : commands) {
      SCOPED_TRACE(::testing::PrintToString(words) + " round " + std::to_string(round));
      const std::size_t logged = testing::readLines(errors).size();
      const auto run = runMerlsrv(words, true, kFewLines);
      EXPECT_EQ(run.status, 1) << ::testing::PrintToString(run.lines);
      const auto saysWhy = std::count_if(run.lines.begin(), run.lines.end(), [](const auto& line) {
        return line.find("The host system DEADSYS refused the connection.") != std::string::npos;
      });
      EXPECT_EQ(saysWhy, 1) << ::testing::PrintToString(run.lines);
      const Lines log = testing::readLines(errors);
      EXPECT_LE(log.size(), logged + kFewLogLines) << ::testing::PrintToString(Lines(
          log.begin() + static_cast<std::ptrdiff_t>(std::min(logged, log.size())), log.end()));
    }
  }
}

}  // namespace
}  // namespace merl::console
