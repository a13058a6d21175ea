// The threaded wrapper classes end to end: on a STRMERL host server job of the simulated host
// behind a running workstation daemon, and HSRVExecute on a daemon-served alias of the same host.
// A hook records the thread each request runs on.

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/request_protocol.h"
#include "hostsim/base/data_files.h"
#include "platform/testing/command_process.h"
#include "request/ktxcreq.h"
#include "request/testing/member_host.h"
#include "request/wrappers/thread_fns.h"

namespace merl::request {
namespace {

namespace fs = std::filesystem;
using testing::MemberHost;

constexpr unsigned long kDataOnly = 0x400;  // the get leaves the sequence numbers and dates out

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> texts(const std::vector<hostsim::SourceRecord>& records) {
  std::vector<std::string> out;
  for (const auto& record : records)
    out.push_back(hostsim::toUtf8(record.data, MemberHost::kCcsid));
  return out;
}

class HsrvWrappersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wrappers::setThreadHook([this] {
      const std::lock_guard lock(mutex_);
      threads_.push_back(std::this_thread::get_id());
    });
    wrappers::setCloseHook([this](std::uint16_t result) {
      const std::lock_guard lock(mutex_);
      closes_.push_back(result);
    });
    host_.seedCheckedMembers();
    ASSERT_TRUE(host_.start()) << host_.failure();
    local_ = host_.dir().parent_path() / "local";
    fs::remove_all(local_);
    fs::create_directories(local_);
  }
  void TearDown() override {
    wrappers::setThreadHook({});
    wrappers::setCloseHook({});
  }

  // The number of requests run so far, each checked to have run off the caller's thread.
  std::size_t requestsOffThisThread() {
    const std::lock_guard lock(mutex_);
    for (const auto& id : threads_) EXPECT_NE(id, std::this_thread::get_id());
    return threads_.size();
  }

  // The results of the closes run so far, in order.
  std::vector<std::uint16_t> closes() {
    const std::lock_guard lock(mutex_);
    return closes_;
  }

  // The member names of a list read to its end through `file`.
  static std::vector<std::string> names(HSRVFile& file) {
    std::vector<std::string> out;
    char record[512];
    unsigned short length = 0;
    while (file.read(record, sizeof record, &length) == kAdeOk) {
      const std::string entry(record, length);
      out.push_back(entry.substr(0, entry.find(' ')));
    }
    EXPECT_EQ(file.getrc(), kAdeEndOfData);
    return out;
  }

  MemberHost host_;
  fs::path local_;
  std::mutex mutex_;
  std::vector<std::thread::id> threads_;
  std::vector<std::uint16_t> closes_;
};

TEST_F(HsrvWrappersTest, FileGetsPutsAndListsOnThreadsOfTheirOwn) {
  HSRVFile file;
  char server[] = "MERLHOST";
  char member[64] = "MYLIB/QTXTSRC(ALPHA)";
  char local[PATH_MAX];
  std::snprintf(local, sizeof local, "%s", (local_ / "alpha.txt").c_str());
  EXPECT_EQ(file.get(server, member, local, kDataOnly, nullptr), kAdeOk);
  EXPECT_EQ(readFile(local), "Alpha");
  EXPECT_EQ(requestsOffThisThread(), 1u);

  std::ofstream(local_ / "new.txt", std::ios::binary) << "one\ntwo\n";
  std::snprintf(local, sizeof local, "%s", (local_ / "new.txt").c_str());
  char newMember[64] = "MYLIB/QTXTSRC(NEW)";
  EXPECT_EQ(file.put(server, local, newMember, 0, nullptr), kAdeOk);
  const auto stored = host_.records("MYLIB/QTXTSRC(NEW)");
  ASSERT_TRUE(stored);
  EXPECT_EQ(texts(*stored), (std::vector<std::string>{"one", "two"}));

  // A failure is the request's code.
  char missing[64] = "MYLIB/QTXTSRC(NOSUCH)";
  std::snprintf(local, sizeof local, "%s", (local_ / "missing.txt").c_str());
  const long missed = file.get(server, missing, local, kDataOnly, nullptr);
  EXPECT_NE(missed, kAdeOk);
  EXPECT_EQ(file.getrc(), missed);

  char selection[] = "MYLIB/QTXTSRC(*ALL)";
  ASSERT_EQ(file.list(server, selection, 0), kAdeOk);
  EXPECT_EQ(names(file), (std::vector<std::string>{"ALPHA", "NEW", "PROG"}));
  // A second list on the same object: the first stream is closed and the new one read.
  ASSERT_EQ(file.list(server, selection, 0), kAdeOk);
  EXPECT_EQ(names(file), (std::vector<std::string>{"ALPHA", "NEW", "PROG"}));
  EXPECT_GT(requestsOffThisThread(), 10u);
}

TEST_F(HsrvWrappersTest, APutStreamIsStoredWhenTheObjectGoes) {
  char server[] = "MERLHOST";
  char member[] = "MYLIB/QTXTSRC(STREAM)";
  {
    HSRVReadWrite stream(server, 13, 0, member);
    char record[] = "written";
    unsigned short written = 0;
    // Before open: 133, and nothing is sent.
    const std::size_t before = requestsOffThisThread();
    EXPECT_EQ(stream.write(record, 7, &written), kAdeTransportFailed);
    EXPECT_EQ(stream.read(record, 7, &written), kAdeTransportFailed);
    EXPECT_EQ(requestsOffThisThread(), before);
    ASSERT_EQ(stream.open(), kAdeOk);
    for (char* text : {record, record}) {
      EXPECT_EQ(stream.write(text, 7, &written), kAdeOk);
      EXPECT_EQ(written, 7);
    }
    EXPECT_EQ(stream.getrc(), kAdeOk);
    EXPECT_FALSE(host_.records("MYLIB/QTXTSRC(STREAM)"));
    EXPECT_TRUE(closes().empty());
  }
  // The destructor's close has run, and the host took the member.
  ASSERT_EQ(closes(), std::vector<std::uint16_t>{kAdeOk});
  const auto stored = host_.records("MYLIB/QTXTSRC(STREAM)");
  ASSERT_TRUE(stored);
  EXPECT_EQ(texts(*stored), (std::vector<std::string>{"written", "written"}));
  // The open, two writes and the close.
  EXPECT_EQ(requestsOffThisThread(), 4u);
}

TEST_F(HsrvWrappersTest, TheCloseOfAPutStreamWhoseHostIsGoneFails) {
  char server[] = "MERLHOST";
  char member[] = "MYLIB/QTXTSRC(STREAM)";
  {
    HSRVReadWrite stream(server, 13, 0, member);
    ASSERT_EQ(stream.open(), kAdeOk);
    char record[] = "written";
    unsigned short written = 0;
    EXPECT_EQ(stream.write(record, 7, &written), kAdeOk);
    ASSERT_EQ(::kill(host_.relay().hostPid(), SIGKILL), 0);
  }
  // The object gives no result of its close; the close's own failure is seen.
  const auto results = closes();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_NE(results[0], kAdeOk);
  EXPECT_FALSE(host_.records(member));
}

TEST_F(HsrvWrappersTest, AFailedOpenIsKeptAndOpenStillMarksTheStreamOpened) {
  char server[] = "NOSUCH";
  char member[] = "MYLIB/QTXTSRC(STREAM)";
  HSRVReadWrite stream(server, 13, 0, member);
  const long failed = stream.getrc();
  EXPECT_NE(failed, kAdeOk);
  EXPECT_EQ(stream.open(), failed);
  char record[] = "x";
  unsigned short written = 0;
  // Opened: the write runs on the null stream, and its code is kept.
  const long wrote = stream.write(record, 1, &written);
  EXPECT_NE(wrote, failed);
  EXPECT_EQ(stream.getrc(), wrote);
  EXPECT_EQ(requestsOffThisThread(), 2u);
}

TEST_F(HsrvWrappersTest, CompileAndExecute) {
  char server[] = "MERLHOST";
  char command[] = "SIMCOMPILE SRCMBR(MYLIB/QTXTSRC(PROG)) PGM(MYLIB/PROG) OPTION(*EVENTF)";
  char member[256] = "MYLIB/PROG";
  long value = 0;
  int indicator = 0;
  char info[256] = {};
  HSRVBldPgm compile(server, command, member, 0x2000, &value, &indicator, nullptr, info);
  EXPECT_EQ(compile.getrc(), kAdeOk);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(indicator, 1);
  EXPECT_STREQ(member, "MYLIB/QSIMLIST(PROG)");
  EXPECT_STREQ(info, "PROG");
  EXPECT_TRUE(host_.records("MYLIB/QSIMLIST(PROG)"));

  char served[] = "SRVALICE";
  char crtlib[] = "CRTLIB LIB(NEWLIB)";
  int logged = 0;
  HSRVExecute execute(served, crtlib, nullptr, 0, nullptr, nullptr, &logged);
  EXPECT_EQ(execute.getrc(), kAdeOk);
  EXPECT_TRUE(fs::is_directory(host_.dir() / "libraries/NEWLIB"));
  EXPECT_EQ(requestsOffThisThread(), 2u);
}

TEST_F(HsrvWrappersTest, PartListGetAndPut) {
  fs::create_directories(host_.dir() / "projects");
  hostsim::writeAtomically(
      host_.dir() / "projects/PAYROLL",
      "project PAY|101|Payroll\n"
      "group DEV|MYLIB|DEV|ABC|TEST|D1||Development\n"
      "part DEV|RPG|PAYCALC|RPGLE||DEV|231114|101500|MYLIB|QRPGSRC|Pay calculation\n");
  char server[] = "MERLHOST";
  HSRVPart part;
  ADELIBIN in{0x400 | 0x08, 0xC0020000, 0, "PJM", "PRJ(PAYROLL)"};
  EXPECT_EQ(part.list(server, &in), kAdeOk);
  EXPECT_EQ(part.list(server, &in), kAdeOk);

  char type[] = "PJM";
  char partText[] = "PRJ(PAYROLL) GRP(DEV) TYPE(RPG) PART(PAYCALC)";
  char member[34] = {};
  EXPECT_EQ(part.get(server, 0x40000000, type, partText, member), kAdeOk);
  EXPECT_STREQ(member, "MYLIB/QRPGSRC(PAYCALC)");
  const std::size_t before = requestsOffThisThread();

  // The check-in runs on the caller's thread; the thread started after it runs nothing of it.
  char a[] = "A";
  EXPECT_EQ(part.put(a, a, nullptr, a), 133);
  EXPECT_EQ(part.put(a, a, a, a), 7);
  EXPECT_EQ(part.getrc(), 7);
  EXPECT_EQ(requestsOffThisThread(), before + 2);
}

// A client program of its own gets, lists, writes and compiles; it runs while this process holds
// the list it listed a second time on one object: the first list's stream was closed, so the
// server is not kept from the other process.
TEST_F(HsrvWrappersTest, AClientProgramRunsBesideASecondList) {
  char server[] = "MERLHOST";
  char selection[] = "MYLIB/QTXTSRC(*ALL)";
  HSRVFile file;
  ASSERT_EQ(file.list(server, selection, 0), kAdeOk);
  ASSERT_EQ(file.list(server, selection, 0), kAdeOk);
  EXPECT_EQ(names(file), (std::vector<std::string>{"ALPHA", "PROG"}));

  merl::testing::CommandProcess client("hsrv_client",
                                       {server, (local_ / "client-alpha.txt").string()});
  EXPECT_EQ(client.readLine(), "get 0");
  EXPECT_EQ(client.readLine(), "list 0 ALPHA PROG");
  EXPECT_EQ(client.readLine(), "write 0");
  EXPECT_EQ(client.readLine(), "compile 0 MYLIB/QSIMLIST(PROG)");
  EXPECT_EQ(client.wait(), 0);
  EXPECT_EQ(readFile(local_ / "client-alpha.txt"), "Alpha");
  const auto stored = host_.records("MYLIB/QTXTSRC(CLIENT)");
  ASSERT_TRUE(stored);
  EXPECT_EQ(texts(*stored), (std::vector<std::string>{"from the client"}));
}

}  // namespace
}  // namespace merl::request
