// MERLSRV's server, host-command, list and message commands as a process, against a running
// daemon and the simulated host (request/testing/member_host.h), on its STRMERL jobs and on its
// daemon-served aliases: the lines each command prints, its exit status, what reached the host
// (the host's log) and what it left for the command window.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/merl_home.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"
#include "platform/testing/trace_file.h"
#include "registry/active_entry.h"
#include "request/testing/member_host.h"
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
using Bytes = std::vector<std::uint8_t>;

constexpr char kNoMoreData[] = "I There is no more data.";

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes hostText(const std::string& text) { return MemberHost::text(text); }

// The requests the STRMERL job of `server` received, in order, from the host's log: each a line
// "... STRMERL SERVER: received N bytes" followed by lines of "OFFSET  xx xx ..." bytes.
std::vector<Bytes> requestsReceived(const fs::path& log, const std::string& server) {
  std::ifstream in(log, std::ios::binary);
  std::vector<Bytes> requests;
  bool inRequest = false;
  for (std::string line; std::getline(in, line);) {
    const bool dump = line.size() > 6 && line.substr(4, 2) == "  " &&
                      std::all_of(line.begin(), line.begin() + 4, ::isxdigit);
    if (inRequest && dump) {
      std::istringstream bytes(line.substr(6));
      for (unsigned value; bytes >> std::hex >> value;)
        requests.back().push_back(static_cast<std::uint8_t>(value));
      continue;
    }
    inRequest = line.find("STRMERL " + server + ": received ") != std::string::npos;
    if (inRequest) requests.emplace_back();
  }
  return requests;
}

// The class and function that begin each request.
std::vector<std::pair<int, int>> kindsOf(const std::vector<Bytes>& requests) {
  std::vector<std::pair<int, int>> kinds;
  for (const Bytes& r : requests)
    if (r.size() >= 4) kinds.emplace_back(r[0] << 8 | r[1], r[2] << 8 | r[3]);
  return kinds;
}

class MerlsrvCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_ = testing::freshTmpDir();
    host_.seed("MYLIB/QTXTSRC(HELLO)", {{100, 230101, hostText("HELLO ERROR")}}, "TXT");
    host_.seed("MYLIB/QTXTSRC(WORLD)", {{100, 230101, hostText("WORLD")}}, "TXT");
    const fs::path libraries = host_.dir() / "libraries";
    // The compiler's listings go to QSIMLIST; NEWLIB is in nobody's library list.
    fs::create_directories(libraries / "MYLIB/QSIMLIST");
    fs::create_directories(libraries / "NEWLIB");
    const fs::path customers = libraries / "MYLIB/CUSTOMERS";
    fs::create_directories(customers);
    std::ofstream(customers / "file.conf") << "record-length 57\n"
                                              "field FIRST 4 10 0 part-of=FULLNAME First name\n"
                                              "field LAST 4 20 0 part-of=FULLNAME Last name\n"
                                              "field KANJI 6 12 0 letter=O Name in kanji\n"
                                              "field RATE 1 15 5 precision=D Rate\n";
    std::ofstream(customers / "records");
    std::ofstream(libraries / "MYLIB/MYMSGF.msgf")
        << "USR0001 30|First level text|Second level text\n";
    fs::create_directories(host_.dir() / "projects");
    std::ofstream(host_.dir() / "projects/TEST")
        << "project TST1|000|Test project\n"
           "group DEV|MYLIB|P1|ABC|PROD|D1| |Development\n"
           "part DEV|TXT|HELLO|TXT||P1|20230101|120000|MYLIB|QTXTSRC|Hello part\n";
  }
  void start(std::vector<std::string> hostOptions = {}) {
    hostOptions.insert(hostOptions.end(), {"--log", log_.string()});
    ASSERT_TRUE(host_.start({}, true, hostOptions)) << host_.failure();
  }
  std::vector<Bytes> received() const { return requestsReceived(log_, MemberHost::kServer); }
  // The texts of the command-window files that AdeLog calls left (KTXCMD... in MERLTMPDIR),
  // sorted.
  Lines commandWindowTexts() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(tmp_))
      if (entry.path().filename().string().starts_with("KTXCMD")) files.push_back(entry.path());
    Lines texts;
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      texts.push_back(text.str());
    }
    std::sort(texts.begin(), texts.end());
    return texts;
  }

  fs::path tmp_;
  MemberHost host_;
  fs::path log_ = host_.dir().parent_path() / "host.log";
};

TEST_F(MerlsrvCommandsTest, ServerListsTheActiveServers) {
  start();
  const Lines aliases{"MERLHOST", "MERLOTHR", "MERLDBCS", "SRVALICE", "SRVKENJI"};
  auto sorted = [](Lines lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  const auto plain = runMerlsrv({"SERVER"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(sorted(plain.lines), sorted(aliases));
  // Without the workstation's entry the first host server is listed all the same.
  const auto hostServers = runMerlsrv({"SERVER", "(", "OS600"});
  EXPECT_EQ(hostServers.status, 0);
  EXPECT_EQ(sorted(hostServers.lines), sorted(aliases));
  const auto withTypes = runMerlsrv({"SERVER", "(HOST"});
  EXPECT_EQ(withTypes.status, 0);
  Lines typed;
  for (const auto& alias : aliases) typed.push_back(alias + " 600     ");
  EXPECT_EQ(sorted(withTypes.lines), sorted(typed));
}

TEST_F(MerlsrvCommandsTest, HostShowsTheReleaseOfTheHostClass) {
  start();  // release 4.4.0: host class 6
  const auto run = runMerlsrv({"HOST", "merlhost"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.lines, Lines{"MERLHOST V3R7M0 ALICE"});

  // A class beyond the release table.
  ASSERT_TRUE(registry::withActiveEntry(MemberHost::kServer,
                                        [](ActTabEntry& entry) { entry.xcb.hostClass = 11; }));
  const auto unknown = runMerlsrv({"HOST", MemberHost::kServer});
  EXPECT_EQ(unknown.status, 0);
  EXPECT_EQ(unknown.lines, Lines{"MERLHOST V?R?M? ALICE"});
}

TEST_F(MerlsrvCommandsTest, HostOfAnOlderRelease) {
  start({"--release", "3.6.0"});  // host class 4
  const auto run = runMerlsrv({"HOST", MemberHost::kServer});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.lines, Lines{"MERLHOST V3R6M0 ALICE"});
}

TEST_F(MerlsrvCommandsTest, ShutdownEndsTheServerAndLogsWithLog) {
  start();
  // The editor that shows the command windows: a stand-in on PATH that records its starts and
  // leaves the files it is given where they are.
  const fs::path editor = merl::testing::freshTestDirectory("editor-");
  fs::create_directories(editor / "bin");
  fs::create_directories(editor / "starts");
  fs::create_symlink(merl::programDir() / "merl_record_start", editor / "bin/MERLEDIT");
  const merl::testing::ScopedEnv path(
      "PATH", ((editor / "bin").string() + ":" + std::getenv("PATH")).c_str());
  const merl::testing::ScopedEnv starts("MERL_RECORD_DIR", (editor / "starts").c_str());
  const merl::testing::TraceFile trace;
  const auto shutdown = runMerlsrv({"SHUTDOWN", MemberHost::kOtherServer, "(", "LOG"});
  EXPECT_EQ(shutdown.status, 0);
  EXPECT_TRUE(shutdown.lines.empty()) << ::testing::PrintToString(shutdown.lines);
  // The command line and the result's message, each in a window of its own.
  EXPECT_EQ(commandWindowTexts(),
            (Lines{"KTX2009I The request completed.\n\n", "MERLSRV SHUTDOWN MERLOTHR ( LOG \n\n"}));
  EXPECT_TRUE(trace.startingWith("AdeCmdWindow").empty());

  const auto host = runMerlsrv({"HOST", MemberHost::kOtherServer});
  EXPECT_EQ(host.status, 1);
  EXPECT_EQ(host.lines, Lines{"E The host server \"MERLOTHR\" is not active."});
  ASSERT_FALSE(errorLog().empty());
  EXPECT_TRUE(errorLog().back().starts_with("KTX2049")) << errorLog().back();

  // A shutdown that fails, and one refused for its words, show the command window with LOG.
  EXPECT_EQ(runMerlsrv({"SHUTDOWN", MemberHost::kOtherServer, "(", "LOG"}).status, 1);
  EXPECT_EQ(trace.startingWith("AdeCmdWindow"), Lines{"AdeCmdWindow 1"});
  EXPECT_EQ(runMerlsrv({"SHUTDOWN", "A", "B", "(", "LOG"}).status, 1);
  EXPECT_EQ(trace.startingWith("AdeCmdWindow"), (Lines{"AdeCmdWindow 1", "AdeCmdWindow 1"}));
  EXPECT_EQ(runMerlsrv({"SHUTDOWN", "A", "B"}).status, 1);
  EXPECT_EQ(trace.startingWith("AdeCmdWindow").size(), 2u);
}

TEST_F(MerlsrvCommandsTest, ExecRunsAHostCommandAndPrintsItsMessages) {
  start();
  for (Variant variant : kVariants) {
    SCOPED_TRACE(variantName(variant));
    const auto run = runMerlsrv({"EXEC", serverOf(variant), "ADDLIBLE", "NEWLIB"});
    EXPECT_EQ(run.status, 0);
    // Each message a record: its identifier, its text and its further text, each on a line; the
    // host's bytes after the text are no text and are not printed.
    EXPECT_EQ(run.lines, (Lines{"CPC2196", "Library NEWLIB added to library list.",
                                "Message CPC2196: Library NEWLIB added to library list."}));
    // With the severity asked for (HOST), its line comes before the text's.
    const auto severity = runMerlsrv({"EXEC", serverOf(variant), "ADDLIBLE", "NOLIB", "(", "HOST"});
    EXPECT_EQ(severity.status, 1);
    EXPECT_EQ(severity.lines,
              (Lines{"CPF2110", " 40", "Library NOLIB not found.",
                     "Message CPF2110: Library NOLIB not found.",
                     "E The request \"EXEC " + std::string(serverOf(variant)) +
                         " ADDLIBLE NOLIB ( HOST \" was refused or ended with error messages."}));
  }
  // The workstation runs the command and prints nothing.
  const auto local = runMerlsrv({"EXEC", "LOCAL", "ADDLIBLE", "NEWLIB"});
  EXPECT_EQ(local.status, 0);
  EXPECT_TRUE(local.lines.empty()) << ::testing::PrintToString(local.lines);
}

// With no editor to show them, the command windows of EXEC leave no file behind, whether the
// command succeeds or fails.
TEST_F(MerlsrvCommandsTest, ExecLeavesNoCommandWindowFileWithoutAnEditor) {
  start();
  for (Variant variant : kVariants) {
    SCOPED_TRACE(variantName(variant));
    for (int round = 0; round < 5; ++round) {
      EXPECT_EQ(runMerlsrv({"EXEC", serverOf(variant), "ADDLIBLE", "NEWLIB"}).status, 0);
      EXPECT_EQ(runMerlsrv({"EXEC", serverOf(variant), "RMVLIBLE", "NEWLIB"}).status, 0);
    }
    EXPECT_EQ(runMerlsrv({"EXEC", serverOf(variant), "ADDLIBLE", "NOLIB", "(", "LOG"}).status, 1);
  }
  EXPECT_EQ(commandWindowTexts(), Lines{});
}

TEST_F(MerlsrvCommandsTest, ExecRefusesToStartAHostServerJob) {
  start();
  const std::size_t before = received().size();
  const auto run = runMerlsrv({"EXEC", MemberHost::kServer, "strmerl"});
  EXPECT_EQ(run.status, 1);
  // The message quotes the command line it was given, and does not call it completed.
  const std::string refused =
      "The request \"EXEC MERLHOST strmerl \" was refused or ended with error messages.";
  EXPECT_EQ(run.lines, Lines{"E " + refused});
  EXPECT_EQ(errorLog(), (Lines{"===> MERLSRV EXEC MERLHOST strmerl ", "KTX2083E " + refused}));
  EXPECT_EQ(received().size(), before);
}

TEST_F(MerlsrvCommandsTest, ACompileIsWaitedForOnlyWithoutSbmAndWithItsOptionInCapitals) {
  start();
  const struct {
    std::vector<std::string> words;
    std::pair<int, int> request;  // {2,3} the compile the program waits for, {2,2} a stream
    int status;
    Lines lines;
  } cases[] = {
      {{"SIMCOMPILE", "SRCMBR(MYLIB/QTXTSRC(HELLO))", "PGM(MYLIB/HELLO)", "OPTION(*EVENTF)"},
       {2, 3},
       0,
       {}},
      {{"SIMCOMPILE", "SRCMBR(MYLIB/QTXTSRC(HELLO))", "PGM(MYLIB/HELLO)", "OPTION(*LSTDBG)"},
       {2, 3},
       0,
       {}},
      {{"SIMCOMPILE", "SRCMBR(MYLIB/QTXTSRC(HELLO))", "PGM(MYLIB/HELLO)", "OPTION(*eventf)"},
       {2, 2},
       0,
       {"SIM0030", "Error in line 1: HELLO ERROR.",
        "Message SIM0030: Error in line 1: HELLO ERROR."}},
      // A command that fails shows the host's messages that say why.
      {{"SBMJOB", "CMD(SIMCOMPILE", "SRCMBR(MYLIB/QTXTSRC(HELLO))", "OPTION(*EVENTF))"},
       {2, 2},
       1,
       {"CPD0030", "Command SIMCOMPILE cannot be submitted.",
        "Message CPD0030: Command SIMCOMPILE cannot be submitted.", "CPF1338",
        "Errors occurred on SBMJOB command.", "Message CPF1338: Errors occurred on SBMJOB command.",
        "E The request \"EXEC MERLHOST SBMJOB CMD(SIMCOMPILE SRCMBR(MYLIB/QTXTSRC(HELLO)) "
        "OPTION(*EVENTF)) \" was refused or ended with error messages."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    std::vector<std::string> words{"EXEC", MemberHost::kServer};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const std::size_t before = received().size();
    const auto run = runMerlsrv(words);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.lines, c.lines);
    const auto kinds = kindsOf(received());
    ASSERT_GT(kinds.size(), before);
    EXPECT_EQ(kinds[before], c.request);
  }
}

TEST_F(MerlsrvCommandsTest, ListPrintsMembersAndTheFieldsOfADatabaseFile) {
  start();
  for (Variant variant : kVariants) {
    SCOPED_TRACE(variantName(variant));
    const auto members = runMerlsrv({"LIST", serverOf(variant), "mylib/qtxtsrc(*all)"});
    // The end of the list is reported as such.
    EXPECT_EQ(members.status, 1);
    EXPECT_EQ(members.lines, (Lines{"HELLO ", "WORLD ", kNoMoreData}));

    const auto fields = runMerlsrv({"LIST", serverOf(variant), "mylib/customers", "fldname(*all)",
                                    "(", "TYPE", "LENGTH", "DESC"});
    EXPECT_EQ(fields.status, 1);
    EXPECT_EQ(fields.lines, (Lines{"FULLNAME   CHARACTER        30 CONCAT(FIRST LAST)",
                                   "KANJI      DBCS (O)         12 Name in kanji",
                                   "RATE       FLOATD        15.05 Rate", kNoMoreData}));
  }
}

TEST_F(MerlsrvCommandsTest, MsgPrintsTheTextOfAHostMessage) {
  start();
  for (Variant variant : kVariants) {
    SCOPED_TRACE(variantName(variant));
    const auto own = runMerlsrv({"MSG", serverOf(variant), "usr0001", "mylib/mymsgf"});
    EXPECT_EQ(own.status, 0);
    EXPECT_EQ(own.lines, Lines{"Second level text"});
    const auto system = runMerlsrv({"MSG", serverOf(variant), "CPF9801"});
    EXPECT_EQ(system.status, 0);
    EXPECT_EQ(system.lines, Lines{"Cause . . . . . :   The object was not found."});
    EXPECT_EQ(runMerlsrv({"MSG", serverOf(variant), "USR0002", "MYLIB/MYMSGF"}).status, 1);
  }
}

// With CACHE each command gets its own answer, also from the cache that a later run reads back:
// the message with and without its first level; a server never seen has no cached answer.
TEST_F(MerlsrvCommandsTest, CachedAnswersAreEachCommandsOwn) {
  start();
  const fs::path cache = merl::testing::freshTestDirectory("merlsrv-cache-");
  merl::testing::ScopedEnv cacheDir("MERLCACHEDIR", cache.c_str());
  for (Variant variant : kVariants) {
    SCOPED_TRACE(variantName(variant));
    for (int run = 0; run < 2; ++run) {
      EXPECT_EQ(
          runMerlsrv({"MSG", serverOf(variant), "usr0001", "mylib/mymsgf", "(", "CACHE", "FORMAT"})
              .lines,
          (Lines{"First level text", "Second level text"}))
          << run;
      EXPECT_EQ(
          runMerlsrv({"MSG", serverOf(variant), "usr0001", "mylib/mymsgf", "(", "CACHE"}).lines,
          Lines{"Second level text"})
          << run;
    }
  }
  const auto none = runMerlsrv({"LIST", "NONE", "mylib/qtxtsrc(*all)", "(", "CACHE"});
  EXPECT_EQ(none.lines, Lines{"E The host server \"NONE\" is not active, and the shadow-file "
                              "cache holds no answer of it to this request."});
  EXPECT_EQ(none.status, 1);
}

TEST_F(MerlsrvCommandsTest, PjmlistPrintsThePartInformationList) {
  start();
  const std::size_t before = received().size();
  for (Variant variant : kVariants) {
    SCOPED_TRACE(variantName(variant));
    const auto run = runMerlsrv({"PJMLIST", serverOf(variant), "prj(test)", "(", "PACK"});
    // Each part record is printed as its decoded fields (project, group, type, part, language,
    // access key, library, source file); the list's normal end leaves exit status 1.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.lines,
              (Lines{"TEST DEV TXT HELLO TXT  MYLIB QTXTSRC ", "I There is no more data."}));
  }
  const auto requests = received();
  ASSERT_EQ(requests.size(), before + 1);
  // {5,1}: the flags (NAME, and PACK's 0x100: part information), the fields of part
  // information, "PJM" and the name upper-cased.
  const Bytes expected = Bytes{0, 5, 0, 1, 0x00, 0x10, 0x01, 0x00, 0xFC, 0x02, 0x40, 0x00, 0, 3} +
                         hostText("PJM") + Bytes{0, 9} + hostText("PRJ(TEST)");
  EXPECT_EQ(requests[before], expected);
}

TEST_F(MerlsrvCommandsTest, LiblEndsWithZero) {
  start();
  EXPECT_EQ(runMerlsrv({"LIBL", MemberHost::kServer}).status, 0);
  EXPECT_EQ(runMerlsrv({"LIBL"}).status, 0);
  EXPECT_EQ(runMerlsrv({"LIBL", "NOSUCH", "MORE"}).status, 0);
}

}  // namespace
}  // namespace merl::console
