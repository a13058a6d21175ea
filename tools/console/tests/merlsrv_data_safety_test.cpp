// MERLSRV GET and PUT that fail part way, end to end on both variants to the simulated host: what
// the user had, the host's member and the local file, stays as it was, and the message names
// what failed.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hostsim/files/source_member.h"
#include "platform/base/merl_home.h"
#include "platform/net/hosts_file.h"
#include "platform/testing/object_folder_files.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"
#include "request/testing/member_host.h"
#include "tools/console/tests/merlsrv_run.h"
#include "tools/console/tests/merlsrv_variants.h"

namespace merl::console {
namespace {

namespace fs = std::filesystem;
using hostsim::SourceRecord;
using merl::testing::readFile;
using merl::testing::writeFile;
using request::testing::MemberHost;
using testing::Variant;
using Bytes = std::vector<std::uint8_t>;

class DataSafety : public ::testing::TestWithParam<Variant> {
 protected:
  static constexpr const char* kSource = "MYLIB/QTXTSRC(SOURCE)";

  void SetUp() override {
    testing::freshTmpDir();
    local_ = merl::testing::freshTestDirectory("local-");
    host_.seed(kSource, source_);
  }
  void start() { ASSERT_TRUE(host_.start()) << host_.failure(); }
  static const char* server() { return testing::serverOf(GetParam()); }
  // The message line MERLSRV wrote to the error log, after its command line.
  static std::string loggedMessage() {
    const auto log = testing::errorLog();
    return log.size() == 2 ? log[1] : ::testing::PrintToString(log);
  }

  const std::vector<SourceRecord> source_{{100, 230101, MemberHost::text("LINE ONE")},
                                          {200, 230101, MemberHost::text("LINE TWO")}};
  MemberHost host_;
  fs::path local_;
};

INSTANTIATE_TEST_SUITE_P(Variants, DataSafety, ::testing::ValuesIn(testing::kVariants),
                         [](const auto& info) { return testing::variantName(info.param); });

TEST_P(DataSafety, AReadErrorDuringAPutKeepsTheMemberAndNamesTheFile) {
  start();
  // 3,000 lines of 80 bytes, whose reading fails after 100,000 bytes: on the classic variant the
  // channel has sent blocks of the records by then.
  const fs::path file = local_ / "unreadable.txt";
  std::string content;
  for (int i = 0; i < 3000; ++i) content += (i > 0 ? "\n" : "") + std::string(80, 'Z');
  writeFile(file, content);
  const std::string stamp = host_.stamp(kSource);
  {
    const std::string asan =
        std::string(std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") +
        ":verify_asan_link_order=0";
    merl::testing::ScopedEnv sanitizer("ASAN_OPTIONS", asan.c_str());
    merl::testing::ScopedEnv preload("LD_PRELOAD", MERL_FAILING_READ_LIB);
    merl::testing::ScopedEnv failing("MERL_FAIL_READ_FILE", file.c_str());
    merl::testing::ScopedEnv after("MERL_FAIL_READ_AFTER", "100000");
    const auto put = testing::runMerlsrv({"PUT", server(), file.string(), kSource});
    EXPECT_EQ(put.status, 1) << ::testing::PrintToString(put.lines);
  }
  EXPECT_EQ(host_.records(kSource), source_);
  EXPECT_EQ(host_.stamp(kSource), stamp);
  const std::string message = loggedMessage();
  EXPECT_EQ(message.substr(0, 7), "KTX2030") << message;
  EXPECT_NE(message.find(file.string()), std::string::npos) << message;

  // The server goes on: the next transfers are whole.
  const fs::path copy = local_ / "copy.txt";
  const auto get = testing::runMerlsrv({"GET", server(), kSource, copy.string()});
  ASSERT_EQ(get.status, 0) << ::testing::PrintToString(get.lines);
  EXPECT_EQ(readFile(copy), "000100230101LINE ONE\n000200230101LINE TWO");
  const auto put = testing::runMerlsrv({"PUT", server(), file.string(), kSource});
  ASSERT_EQ(put.status, 0) << ::testing::PrintToString(put.lines);
  EXPECT_EQ(host_.records(kSource)->size(), 3000u);
}

// A GET whose MERL_HOME has a settings folder that cannot be made (a plain file stands in its
// place) copies the member but cannot record where the copy came from: the message says that the
// file holds the member, what could not be recorded and why, and the status is a failure.
TEST_P(DataSafety, AGetThatCannotRecordTheOriginSaysTheFileHoldsTheMemberAndWhy) {
  start();
  // A home of MERLSRV's own with the hosts file and the logon files of the test's: the daemon
  // and the host keep theirs.
  const fs::path home = local_ / "home";
  fs::create_directories(home);
  for (const char* name : {"hosts", "NVKCOM"})
    if (fs::exists(merlHome() / name))
      fs::copy(merlHome() / name, home / name, fs::copy_options::recursive);
  writeFile(home / "settings", "not a folder\n");
  const fs::path file = local_ / "copy.txt";
  writeFile(file, "WHAT THE USER HAD");
  testing::MerlsrvRun get;
  {
    merl::testing::ScopedEnv otherHome("MERL_HOME", home.c_str());
    get = testing::runMerlsrv({"GET", server(), kSource, file.string()});
  }
  EXPECT_EQ(get.status, 1);
  EXPECT_EQ(readFile(file), "000100230101LINE ONE\n000200230101LINE TWO");
  ASSERT_EQ(get.lines.size(), 1u) << ::testing::PrintToString(get.lines);
  const std::string said = "E " + std::string(kSource) + " was copied into " + file.string() +
                           ", but where it came from could not be recorded: ";
  EXPECT_TRUE(get.lines[0].starts_with(said)) << get.lines[0];
  EXPECT_NE(get.lines[0].find("cannot create " + (home / "settings").string() + ": "),
            std::string::npos)
      << get.lines[0];
}

// A local file that is a device holds no member's text: a PUT from a link to /dev/null, or from
// the device itself, is refused naming the file, and the member keeps its records.
TEST_P(DataSafety, APutFromADeviceIsRefusedAndKeepsTheMember) {
  start();
  const fs::path link = local_ / "empty.txt";
  fs::create_symlink("/dev/null", link);
  const std::string stamp = host_.stamp(kSource);
  for (const std::string& file : {link.string(), std::string("/dev/null")}) {
    SCOPED_TRACE(file);
    testing::freshTmpDir();
    const auto put = testing::runMerlsrv({"PUT", server(), file, kSource});
    EXPECT_EQ(put.status, 1) << ::testing::PrintToString(put.lines);
    EXPECT_EQ(host_.records(kSource), source_);
    EXPECT_EQ(host_.stamp(kSource), stamp);
    const std::string message = loggedMessage();
    EXPECT_EQ(message.substr(0, 7), "KTX2029") << message;
    EXPECT_NE(message.find("\"" + file + "\""), std::string::npos) << message;
  }
}

TEST_P(DataSafety, AGetThatCutsARecordKeepsTheOldFileAndNamesTheMember) {
  // 4,094 bytes on the wire do not fit a read of 4,095 bytes with its length word.
  const char* member = "MYLIB/QTXTSRC(TOOLONG)";
  host_.seed(member, {{100, 230101, Bytes(4094 - 12, 0xC1)}});
  start();
  const fs::path file = local_ / "toolong.txt";
  writeFile(file, "WHAT THE USER HAD");
  const auto get = testing::runMerlsrv({"GET", server(), member, file.string()});
  EXPECT_EQ(get.status, 1);
  EXPECT_EQ(readFile(file), "WHAT THE USER HAD");
  const std::string message = loggedMessage();
  EXPECT_EQ(message.substr(0, 7), "KTX2012") << message;
  EXPECT_NE(message.find(member), std::string::npos) << message;
}

// The names of the files in the folder that start with a dot.
std::vector<std::string> hiddenFiles(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().starts_with('.'))
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A file-size limit (ulimit -f) below the member's size fails the GET's writes as a full disk
// does; it does not end the program.
TEST_P(DataSafety, AGetBeyondTheFileSizeLimitKeepsTheOldFileAndNamesIt) {
  const char* member = "MYLIB/QTXTSRC(LARGE)";
  host_.seed(member, std::vector<SourceRecord>(12000, {100, 230101, Bytes(80, 0xC1)}));
  start();
  const fs::path file = local_ / "large.txt";
  writeFile(file, "WHAT THE USER HAD");
  // The program inherits the limit and this process's (default) action for SIGXFSZ.
  ::signal(SIGXFSZ, SIG_DFL);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limit = saved;
  limit.rlim_cur = 256 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::optional<merl::testing::CommandProcess> get;
  get.emplace("MERLSRV", std::vector<std::string>{"GET", server(), member, file.string()});
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  while (get->readLine(std::chrono::minutes(2))) {
  }
  const int status = get->wait(std::chrono::minutes(2));
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(readFile(file), "WHAT THE USER HAD");
  EXPECT_EQ(hiddenFiles(local_), std::vector<std::string>{});
  const std::string message = loggedMessage();
  EXPECT_EQ(message.substr(0, 7), "KTX2030") << message;
  EXPECT_NE(message.find(file.string()), std::string::npos) << message;
}

// Sets the file's change time a day and an hour back: older than any new file of a live transfer.
void age(const fs::path& file) {
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(25));
}

// A GET killed part way leaves its new file (".NAME.PID.N") beside the target. A later transfer
// into the same target removes those of processes that have ended once nothing has written them
// for a day, and no other file: not those of other targets, of a live process, written lately, or
// with a process id that no process of this system can have, nor hidden files of the user's.
TEST_P(DataSafety, AGetRemovesOnlyTheStaleNewFilesOfItsOwnTarget) {
  const char* large = "MYLIB/QTXTSRC(LARGE)";
  host_.seed(large, std::vector<SourceRecord>(12000, {100, 230101, Bytes(80, 0xC1)}));
  start();
  const fs::path copy = local_ / "copy.txt";
  {
    merl::testing::CommandProcess killed("MERLSRV", {"GET", server(), large, copy.string()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (hiddenFiles(local_).empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    killed.signal(SIGKILL);
    killed.wait();
  }
  const std::vector<std::string> left = hiddenFiles(local_);
  ASSERT_EQ(left.size(), 1u) << "the killed GET left its new file";
  age(local_ / left.front());

  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string dead = std::to_string(ended), alive = std::to_string(::getpid());
  const std::vector<std::string> stale{".copy.txt." + dead + ".0", ".copy.txt." + dead + ".12"};
  const std::vector<std::string> kept{".budget.20241214.1",
                                      ".copy.txt." + alive + ".0",
                                      ".copy.txt.0" + dead + ".0",
                                      ".copy.txt." + dead + ".x",
                                      ".copy.txt.99999999.0",
                                      ".other.txt." + dead + ".7",
                                      ".profile"};
  for (const std::vector<std::string>& names : {stale, kept}) {
    for (const std::string& name : names) {
      writeFile(local_ / name, std::string(1 << 20, 'x'));
      age(local_ / name);
    }
  }
  const std::string recent = ".copy.txt." + dead + ".1";
  writeFile(local_ / recent, "written a moment ago");

  const auto get = testing::runMerlsrv({"GET", server(), kSource, copy.string()});
  ASSERT_EQ(get.status, 0) << ::testing::PrintToString(get.lines);
  EXPECT_EQ(readFile(copy), "000100230101LINE ONE\n000200230101LINE TWO");
  std::vector<std::string> expected = kept;
  expected.push_back(recent);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(hiddenFiles(local_), expected);
}

// What the user keeps in the folder of named objects and hidden files in the work folder
// survive the daemon's start, MERLSRV SERVER and a GET, whose clean-ups still remove an object
// that a killed process left.
TEST_P(DataSafety, TheUsersOwnFilesSurviveTheCleanUpsOfTheDaemonServerAndGet) {
  const fs::path objects = std::getenv("MERL_SHM_DIR");
  std::vector<fs::path> kept = merl::testing::putFilesOfOthers(objects);
  for (const char* name : {".budget.20241214.1", ".hello.rpg.99999999.0"}) {
    writeFile(local_ / name, "the user's");
    age(local_ / name);
    kept.push_back(local_ / name);
  }
  const fs::path stale = objects / merl::testing::kStaleObjectFile;
  merl::testing::writeStaleObject(stale);
  start();
  EXPECT_EQ(merl::testing::missingFiles(kept), std::vector<std::string>{}) << "daemon";
  EXPECT_FALSE(fs::exists(stale));

  merl::testing::writeStaleObject(stale);
  const auto list = testing::runMerlsrv({"SERVER"});
  EXPECT_EQ(list.status, 0) << ::testing::PrintToString(list.lines);
  EXPECT_EQ(merl::testing::missingFiles(kept), std::vector<std::string>{}) << "SERVER";
  EXPECT_FALSE(fs::exists(stale));

  const fs::path hello = local_ / "hello.rpg";
  const auto get = testing::runMerlsrv({"GET", server(), kSource, hello.string()});
  ASSERT_EQ(get.status, 0) << ::testing::PrintToString(get.lines);
  EXPECT_EQ(readFile(hello), "000100230101LINE ONE\n000200230101LINE TWO");
  EXPECT_EQ(merl::testing::missingFiles(kept), std::vector<std::string>{}) << "GET";
}

TEST_P(DataSafety, MessagesNameWhatTheyAreAbout) {
  start();
  const struct {
    std::vector<std::string> words;
    const char* id;
    std::string insert;
  } cases[] = {
      {{"GET", server(), "NOLIB/QTXTSRC(X)", (local_ / "x").string()}, "KTX2058", "\"NOLIB\""},
      {{"GET", server(), "MYLIB/NOFILE(X)", (local_ / "x").string()}, "KTX2062", "MYLIB/NOFILE"},
  };
  for (const auto& c : cases) {
    testing::freshTmpDir();
    const auto run = testing::runMerlsrv(c.words);
    EXPECT_EQ(run.status, 1) << c.words[2];
    const std::string message = loggedMessage();
    EXPECT_EQ(message.substr(0, 7), c.id) << message;
    EXPECT_NE(message.find(c.insert), std::string::npos) << message;
  }
}

TEST_P(DataSafety, FilesWhoseNamesDifferInCaseEachPutToTheirOwnMember) {
  host_.seed("MYLIB/QTXTSRC(LOWER)", {{100, 230101, MemberHost::text("LOWER")}});
  host_.seed("MYLIB/QTXTSRC(UPPER)", {{100, 230101, MemberHost::text("UPPER")}});
  start();
  const fs::path lower = local_ / "a.txt", upper = local_ / "A.txt";
  ASSERT_EQ(testing::runMerlsrv({"GET", server(), "MYLIB/QTXTSRC(LOWER)", lower}).status, 0);
  ASSERT_EQ(testing::runMerlsrv({"GET", server(), "MYLIB/QTXTSRC(UPPER)", upper}).status, 0);
  writeFile(lower, "000100230101LOWER EDITED");
  writeFile(upper, "000100230101UPPER EDITED");
  // Without a member named, each file goes back where it came from, with its own stamp.
  for (const fs::path& file : {lower, upper}) {
    const auto put = testing::runMerlsrv({"PUT", server(), file});
    EXPECT_EQ(put.status, 0) << file << ::testing::PrintToString(put.lines);
  }
  EXPECT_EQ(host_.records("MYLIB/QTXTSRC(LOWER)"),
            (std::vector<SourceRecord>{{100, 230101, MemberHost::text("LOWER EDITED")}}));
  EXPECT_EQ(host_.records("MYLIB/QTXTSRC(UPPER)"),
            (std::vector<SourceRecord>{{100, 230101, MemberHost::text("UPPER EDITED")}}));
}

// The daemon-served variant as the README sets a system up: one hosts line "SYSR 127.0.0.1 OFFSET"
// and a logon entry for SYSR, nothing for the address. Every call the daemon makes for the alias
// goes by the system's name, so it reaches the host at the offset, signed on as the logon file
// says.
TEST(ServedSetup, ASystemIsReachedAtThePortOffsetOfItsHostsLine) {
  testing::freshTmpDir();
  const fs::path local = merl::testing::freshTestDirectory("local-");
  const char* member = "MYLIB/QTXTSRC(SOURCE)";
  MemberHost host;
  host.seed(member, {{100, 230101, MemberHost::text("LINE ONE")}});
  ASSERT_TRUE(host.start()) << host.failure();
  // SYSR joins the fixture's aliases (the address has no entry of its own in either file).
  request::testing::configureServedAliases(
      {{MemberHost::kServedServer, "127.0.0.1", host.relay().portOffset(), "ALICE", "SECRET"},
       {MemberHost::kServedDoubleByteServer, "127.0.0.1", host.relay().portOffset(), "KENJI",
        "SECRET"},
       {"SYSR", "127.0.0.1", host.relay().portOffset(), "ALICE", "SECRET"}});
  ASSERT_TRUE(request::testing::waitForActiveServer("SYSR"));
  ASSERT_FALSE(net::lookUpHostsFile("127.0.0.1"));
  ASSERT_EQ(readFile(merlHome() / "NVKCOM/GWQCSEC.TXT").find("127.0.0.1"), std::string::npos);

  const fs::path file = local / "source.txt";
  const auto get = testing::runMerlsrv({"GET", "SYSR", member, file.string()});
  ASSERT_EQ(get.status, 0) << ::testing::PrintToString(get.lines);
  EXPECT_EQ(readFile(file), "000100230101LINE ONE");
  writeFile(file, "000100230101LINE ONE\n000200230101LINE TWO");
  const auto put = testing::runMerlsrv({"PUT", "SYSR", file.string()});
  ASSERT_EQ(put.status, 0) << ::testing::PrintToString(put.lines);
  EXPECT_EQ(host.records(member),
            (std::vector<SourceRecord>{{100, 230101, MemberHost::text("LINE ONE")},
                                       {200, 230101, MemberHost::text("LINE TWO")}}));
}

}  // namespace
}  // namespace merl::console
