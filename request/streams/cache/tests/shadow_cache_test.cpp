// The shadow-file cache on a real cache directory: lookups, ids, the control file, shadow-file
// records, the key formats, and two processes filling one cache at once.

#include "request/streams/cache/shadow_cache.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/active_server_table.h"
#include "common/request_protocol.h"
#include "platform/base/byte_order.h"
#include "platform/ktxcglob/testing/empty_shared_data.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"
#include "request/streams/lifecycle/stream_hooks.h"
#include "request/testing/daemon_served_server.h"
#include "request/testing/fake_daemon_path.h"
#include "request/testing/translation_fixture.h"

namespace merl::request {
namespace {

namespace fs = std::filesystem;
using merl::testing::ScopedEnv;
using testing::errorLogCount;

constexpr char kServer[] = "HOST";                 // daemon-served: the host can be asked
constexpr char kSystem[] = "SYSA";                 // its system name
constexpr char kKeyHead[] = "HOST/SYSA 37 1252 ";  // how its keys begin

class ShadowCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetShadowCacheForTests();
    dir_ = merl::testing::freshTestDirectory("cache-");
    ASSERT_TRUE(merl::testing::emptySharedData());
    if (registers()) activate(kServer);
  }
  void TearDown() override { resetShadowCacheForTests(); }

  // Whether the server is active before the test. Registering starts a thread, and a fork while
  // it starts can leave the child's allocator locked: a test that forks registers later.
  virtual bool registers() const { return true; }
  // Makes `server` active, a daemon-served alias of the system kSystem.
  static void activate(const char* server) {
    ASSERT_EQ(testing::registerDaemonServed(server, 6, kSystem), 0) << server;
  }

  // A lookup of kind 1: the result, *rc and the path.
  struct Found {
    int result;
    std::uint16_t rc;
    std::string path;
  };
  static Found locate(const char* key, const char* server = kServer, std::uint8_t kind = 1,
                      std::uint32_t flags = 0x10) {
    Found f{};
    f.result = AdeCacheLocateShadowFile(server, kind, flags, key, {}, &f.path, 260, &f.rc);
    return f;
  }
  // A lookup that fills its new shadow file with one record and saves the control file.
  static Found fill(const char* key, const std::string& record, const char* server = kServer) {
    Found f = locate(key, server);
    if (f.rc == kCacheNewShadowFile) {
      std::FILE* file = std::fopen(f.path.c_str(), "wb");
      auto length = static_cast<std::uint16_t>(record.size());
      const bool written = AdeLSFRecord(file, true, const_cast<char*>(record.data()), &length) == 0;
      std::fclose(file);
      AdeCacheEndFill(f.path, written);
      AdeCacheCtlUpdate();
    }
    return f;
  }
  std::string control() const { return text(dir_ / "KTXCACHE."); }
  static std::string text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void writeControl(const std::string& lines) const {
    std::ofstream(dir_ / "KTXCACHE.", std::ios::binary) << lines;
  }
  // The ids of the control file's entries.
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    std::istringstream in(control());
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) out.push_back(line.substr(0, 3));
    return out;
  }

  fs::path dir_;
  ScopedEnv tmp_{"MERLTMPDIR", merlHome().c_str()};
  testing::FakeDaemonPath daemon_{{kServer}};
};

// The cache directory of each test: MERLCACHEDIR names it.
class CacheDirTest : public ShadowCacheTest {
 protected:
  void SetUp() override {
    ShadowCacheTest::SetUp();
    env_.emplace("MERLCACHEDIR", dir_.c_str());
  }
  std::optional<ScopedEnv> env_;
};

// Its processes make their servers of the system kSystem active themselves.
class ForkingCacheDirTest : public CacheDirTest {
 protected:
  bool registers() const override { return false; }
};

TEST_F(CacheDirTest, AFirstLookupMakesEntryZeroAndTheSaveWritesIt) {
  const Found f = locate("HELLO");
  EXPECT_EQ(f.result, 1);
  EXPECT_EQ(f.rc, kCacheNewShadowFile);
  EXPECT_EQ(f.path, (dir_ / "KTXCACHE.000").string());
  EXPECT_TRUE(fs::exists(f.path));
  EXPECT_EQ(fs::file_size(f.path), 0u);
  // Pending until its fill ends: a save leaves it out.
  ASSERT_EQ(AdeCacheCtlUpdate(), 0);
  EXPECT_EQ(control(), "V3R6M1\n");
  AdeCacheEndFill(f.path, true);
  ASSERT_EQ(AdeCacheCtlUpdate(), 0);
  EXPECT_EQ(control(), "V3R6M1\n000 01 023HOST/SYSA 37 1252 HELLO\n");
  const Found again = locate("HELLO");
  EXPECT_EQ(again.result, 1);
  EXPECT_EQ(again.rc, 0);
  EXPECT_EQ(again.path, f.path);
}

TEST_F(CacheDirTest, NewIdsFollowTheHighestInBaseThirtySix) {
  const struct {
    const char* highest;
    const char* next;
  } cases[] = {{"009", "00A"}, {"00Z", "010"}, {"0AZ", "0B0"}, {"ZZZ", "000"}};
  for (const auto& c : cases) {
    resetShadowCacheForTests();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    writeControl(std::string("V3R6M1\n") + c.highest + " 01 014SYSA 37 1252 X\n");
    std::ofstream(dir_ / (std::string("KTXCACHE.") + c.highest)) << "x";
    const Found f = locate("NEW");
    EXPECT_EQ(f.rc, kCacheNewShadowFile) << c.highest;
    EXPECT_EQ(f.path, (dir_ / (std::string("KTXCACHE.") + c.next)).string()) << c.highest;
  }
}

TEST_F(CacheDirTest, AnIdInUseIsNeverHandedOutAgain) {
  // After ZZZ the ids start again, past 000 (in the table) and 001 (a file of another process).
  writeControl("V3R6M1\nZZZ 01 014SYSA 37 1252 X\n000 01 014SYSA 37 1252 Y\n");
  for (const char* id : {"ZZZ", "000", "001"})
    std::ofstream(dir_ / (std::string("KTXCACHE.") + id));
  const Found f = locate("NEW");
  EXPECT_EQ(f.path, (dir_ / "KTXCACHE.002").string());
}

TEST_F(CacheDirTest, BadLinesAreSkippedOnLoadAndDropped) {
  writeControl(
      "V3R6M1\n000 12 003ABC\n0A0 01 021HOST/SYSA 37 1252 ABCDEF\n"
      "001 01 023HOST/SYSA 37 1252 AB\n002 01 021HOST/SYSA 37 1252 ABC\n003 11 001Z\n");
  std::ofstream(dir_ / "KTXCACHE.002") << "x";
  EXPECT_EQ(locate("ABC").rc, 0);
  EXPECT_EQ(locate("ABC").path, (dir_ / "KTXCACHE.002").string());
  ASSERT_EQ(AdeCacheCtlUpdate(), 0);
  // Kind 11 is kept, never looked up.
  EXPECT_EQ(control(), "V3R6M1\n002 01 021HOST/SYSA 37 1252 ABC\n003 11 001Z\n");
}

// A control file of an earlier version holds keys without a server: its entries are read and
// kept, answer only a lookup that takes any server's answer, and neither they nor their shadow
// files go at a save; a key of an active server gets an entry of its own.
TEST_F(CacheDirTest, EntriesOfAnEarlierVersionAreKeptAndAnswerOnlyAnyServer) {
  for (const char* version : {"V3R6M0\n", "VERSION7\n"}) {
    resetShadowCacheForTests();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const std::string old = "000 01 005HELLO\n001 01 004HOST\n";
    writeControl(version + old);
    std::ofstream(dir_ / "KTXCACHE.000") << "an earlier answer";
    std::ofstream(dir_ / "KTXCACHE.001") << "x";
    EXPECT_EQ(AdeCacheInit(), 0) << version;
    const Found any = locate("HELLO", "OS600");
    EXPECT_EQ(any.result, 1) << version;
    EXPECT_EQ(any.rc, 0) << version;
    EXPECT_EQ(any.path, (dir_ / "KTXCACHE.000").string()) << version;
    EXPECT_EQ(locate("HELLO", "MYSRV").rc, kCacheNoEntry) << version;
    const Found f = locate("HELLO");
    EXPECT_EQ(f.rc, kCacheNewShadowFile) << version;
    EXPECT_EQ(f.path, (dir_ / "KTXCACHE.002").string()) << version;
    AdeCacheEndFill(f.path, true);
    ASSERT_EQ(AdeCacheCtlUpdate(), 0);
    EXPECT_EQ(control(), "V3R6M1\n002 01 023HOST/SYSA 37 1252 HELLO\nV3R6M0\n" + old) << version;
    for (const char* id : {"000", "001", "002"})
      EXPECT_TRUE(fs::exists(dir_ / (std::string("KTXCACHE.") + id))) << version << id;
    // Read back by a process that starts afresh, they still name no server.
    forgetShadowCacheTable();
    EXPECT_EQ(locate("HOST", "OS600").path, (dir_ / "KTXCACHE.001").string()) << version;
    EXPECT_EQ(locate("HOST", "HOST").rc, kCacheNewShadowFile) << version;
  }
}

// An entry of an earlier version whose key reads like a key of this one (a server's name, CCSID
// and code page, then the kind's key) still names no server after saves, each read back by a
// process that starts afresh.
TEST_F(CacheDirTest, AnEarlierVersionsEntryNamesNoServerAcrossSaves) {
  const std::string old = "000 01 019MYSRV 37 1252 HELLO\n";
  writeControl("V3R6M0\n" + old);
  std::ofstream(dir_ / "KTXCACHE.000") << "an earlier answer";
  for (int saves = 0; saves <= 2; ++saves) {
    SCOPED_TRACE(saves);
    EXPECT_EQ(locate("HELLO", "MYSRV").rc, kCacheNoEntry);
    const Found any = locate("MYSRV 37 1252 HELLO", "OS600");
    EXPECT_EQ(any.result, 1);
    EXPECT_EQ(any.path, (dir_ / "KTXCACHE.000").string());
    if (saves == 2) break;
    ASSERT_EQ(fill(("NEW" + std::to_string(saves)).c_str(), "x").rc, kCacheNewShadowFile);
    forgetShadowCacheTable();
  }
  EXPECT_EQ(control(),
            "V3R6M1\n001 01 022HOST/SYSA 37 1252 NEW0\n002 01 022HOST/SYSA 37 1252 NEW1\n"
            "V3R6M0\n" +
                old);
}

// A lookup that may not make an entry takes the latest entry of the server's name whatever its
// host and CCSID, with its shadow file there; "OS600" the latest of any server; a refresh asks
// the host. Another server's answers, and a server never seen, get 705; nothing is made.
TEST_F(CacheDirTest, AServerNotActiveIsAnsweredByItsName) {
  writeControl(
      "V3R6M1\n"
      "000 01 025MYSRV/HOSTA 37 1252 HELLO\n"
      "001 01 025MYSRV/HOSTB 273 850 HELLO\n"
      "002 01 024OTHSRV/HOSTC 37 1252 BYE\n"
      "003 01 026OTHSRV/HOSTC 37 1252 HELLO\n"
      "004 01 024MYSRV/HOSTA 37 1252 GONE\n"
      "005 07 029MYSRV/HOSTA 37 1252 DEVF.QGPL 00612 345\n");
  for (const char* id : {"000", "001", "002", "003"})
    std::ofstream(dir_ / (std::string("KTXCACHE.") + id)) << id;
  const std::string before = control();
  const struct {
    const char* server;
    const char* key;
    std::uint32_t flags;
    int result;
    std::uint16_t rc;
    const char* id;
  } cases[] = {
      {"MYSRV", "HELLO", 0x10, 1, 0, "001"},
      {"mysrv", "HELLO", 0x10, 1, 0, "001"},
      {"OTHSRV", "BYE", 0x10, 1, 0, "002"},
      {"MYSRV", "BYE", 0x10, 0, kCacheNoEntry, nullptr},
      {"MYSRV", "GONE", 0x10, 0, kCacheNoEntry, nullptr},
      {"NONE", "HELLO", 0x10, 0, kCacheNoEntry, nullptr},
      {"OS600", "HELLO", 0x10, 1, 0, "003"},
      {"OS600", "BYE", 0x10, 1, 0, "002"},
      {"MYSRV", "HELLO", 0x90, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    const Found f = locate(c.key, c.server, 1, c.flags);
    const std::string what = std::string(c.server) + " " + c.key;
    EXPECT_EQ(f.result, c.result) << what;
    EXPECT_EQ(f.rc, c.rc) << what;
    EXPECT_EQ(f.path, c.id ? (dir_ / (std::string("KTXCACHE.") + c.id)).string() : "") << what;
  }
  std::uint8_t device[22] = {};
  std::memcpy(device, "DEVF", 4);
  std::memcpy(device + 11, "QGPL", 4);
  std::string value;
  std::uint16_t rc = 0;
  EXPECT_EQ(AdeCacheLocateShadowFile("MYSRV", 7, 0x10, nullptr, device, &value, 260, &rc), 1);
  EXPECT_EQ(value, "12 345");
  // The latest answer's shadow file gone: the one before answers.
  fs::remove(dir_ / "KTXCACHE.001");
  EXPECT_EQ(locate("HELLO", "MYSRV").path, (dir_ / "KTXCACHE.000").string());
  ASSERT_EQ(AdeCacheCtlUpdate(), 0);
  EXPECT_EQ(control(), before);
  EXPECT_FALSE(fs::exists(dir_ / "KTXCACHE.006"));
}

// The workstation has no entries, and a server that is not active makes none.
TEST_F(CacheDirTest, OnlyAnActiveServerMakesEntries) {
  const struct {
    const char* server;
    std::uint16_t rc;
  } cases[] = {{"LOCAL", kCacheNoEntry},
               {"local", kCacheNoEntry},
               {"", kCacheNoEntry},
               {nullptr, kCacheNoEntry},
               {"INACTIVE", kCacheNoEntry}};
  for (const auto& c : cases) {
    const Found f = locate("HELLO", c.server);
    EXPECT_EQ(f.result, 0) << (c.server ? c.server : "null");
    EXPECT_EQ(f.rc, c.rc) << (c.server ? c.server : "null");
  }
  EXPECT_FALSE(fs::exists(dir_ / "KTXCACHE.000"));
}

// The same key asked of two servers: each gets an entry of its own, the key naming the server and
// its host (none where its record holds none) and the CCSID and code page.
TEST_F(CacheDirTest, EachServerHasEntriesOfItsOwn) {
  XCB classic{};
  classic.hostCcsid = 273;
  classic.pcCodePage = 850;
  ASSERT_EQ(SMSDLGregister("CLASSIC", "600", &classic), 0);
  ASSERT_EQ(testing::registerDaemonServed("OTHER", 6, "SYSB"), 0);
  const Found a = fill("HELLO", "from A");
  const Found b = locate("HELLO", "OTHER");
  const Found c = locate("HELLO", "CLASSIC");
  ASSERT_EQ(a.rc, kCacheNewShadowFile);
  ASSERT_EQ(b.rc, kCacheNewShadowFile);
  ASSERT_EQ(c.rc, kCacheNewShadowFile);
  EXPECT_NE(b.path, a.path);
  EXPECT_NE(c.path, b.path);
  AdeCacheEndFill(b.path, true);
  AdeCacheEndFill(c.path, true);
  ASSERT_EQ(AdeCacheCtlUpdate(), 0);
  EXPECT_EQ(control(),
            "V3R6M1\n000 01 023HOST/SYSA 37 1252 HELLO\n001 01 024OTHER/SYSB 37 1252 HELLO\n"
            "002 01 021CLASSIC 273 850 HELLO\n");
  EXPECT_EQ(locate("HELLO").path, a.path);
  EXPECT_EQ(locate("HELLO", "OTHER").path, b.path);
}

// A daemon-served alias gets its host CCSID at its set-up: a key of its name is looked up without
// setting it up; with a miss, or for a refresh, it is set up for a key of its own.
TEST_F(CacheDirTest, AnAliasNotYetSetUpAnswersByNameOrIsSetUpForItsKey) {
  writeControl("V3R6M1\n000 01 024FRESH/SYSC 273 850 HELLO\n");
  std::ofstream(dir_ / "KTXCACHE.000") << "x";
  XCB fresh{};
  fresh.daemonConnected = 1;
  std::memcpy(fresh.address, "SYSC", 4);
  ASSERT_EQ(SMSDLGregister("FRESH", "600", &fresh), 0);
  daemon_.setConnectResult(kAdeAliasNotSetUp);
  const Found known = locate("HELLO", "FRESH");
  EXPECT_EQ(known.result, 1);
  EXPECT_EQ(known.rc, 0);
  EXPECT_EQ(known.path, (dir_ / "KTXCACHE.000").string());
  EXPECT_EQ(daemon_.connectCalls(), 0);
  EXPECT_EQ(locate("BYE", "FRESH").rc, kAdeAliasNotSetUp);
  EXPECT_EQ(daemon_.connectCalls(), 1);
  EXPECT_EQ(locate("HELLO", "FRESH", 1, 0x90).rc, kAdeAliasNotSetUp);
  EXPECT_EQ(daemon_.connectCalls(), 2);
  daemon_.setConnectResult(0);
  const Found f = locate("BYE", "FRESH");
  EXPECT_EQ(f.rc, kCacheNewShadowFile);
  EXPECT_EQ(daemon_.connectCalls(), 3);
}

// A host job sends its system name as it likes: one holding a control byte is never written
// into a key, so no line of the control file is split; its requests ask the host.
TEST_F(CacheDirTest, AControlByteInASystemNameNeverReachesTheControlFile) {
  const struct {
    const char* server;
    const char* system;
  } cases[] = {{"LF", "SYS\nA"}, {"CR", "SYS\rA"}, {"SOH", "\x01SYSA"}, {"DEL", "SYSA\x7F"}};
  for (const auto& c : cases) {
    XCB job{};
    job.hostCcsid = 37;
    job.pcCodePage = 1252;
    std::memcpy(job.hostSystem, c.system, std::strlen(c.system));
    ASSERT_EQ(SMSDLGregister(c.server, "600", &job), 0) << c.server;
    const Found f = fill("HELLO", "x", c.server);
    EXPECT_EQ(f.result, 0) << c.server;
    EXPECT_EQ(f.rc, 0) << c.server;
  }
  ASSERT_EQ(AdeCacheCtlUpdate(), 0);
  EXPECT_EQ(control(), "V3R6M1\n");
  EXPECT_FALSE(fs::exists(dir_ / "KTXCACHE.000"));
}

TEST_F(CacheDirTest, AValueEntryKeepsItsValueAndARefreshGetsTheKey) {
  std::uint8_t key[22] = {};
  std::memcpy(key, "DEVFILE", 7);
  std::memcpy(key + 11, "MYLIB", 5);
  std::string out;
  std::uint16_t rc = 0;
  const std::string full = std::string(kKeyHead) + "DEVFILE.MYLIB";
  ASSERT_EQ(AdeCacheLocateShadowFile(kServer, 7, 0x10, nullptr, key, &out, 260, &rc), 1);
  EXPECT_EQ(rc, kCacheNewShadowFile);
  EXPECT_EQ(out, full);
  ASSERT_EQ(AdeCacheTEUpdate(7, full, "12 345", 6), 0);
  ASSERT_EQ(AdeCacheCtlUpdate(), 0);
  EXPECT_EQ(control(), "V3R6M1\n000 07 031HOST/SYSA 37 1252 DEVFILE.MYLIB 00612 345\n");
  ASSERT_EQ(AdeCacheLocateShadowFile(kServer, 7, 0x10, nullptr, key, &out, 260, &rc), 1);
  EXPECT_EQ(out, "12 345");
  ASSERT_EQ(AdeCacheLocateShadowFile(kServer, 7, 0x90, nullptr, key, &out, 260, &rc), 1);
  EXPECT_EQ(out, full);
  EXPECT_EQ(AdeCacheTEUpdate(7, full, "12", 6), 4103);
  EXPECT_EQ(AdeCacheTEUpdate(7, "OTHER", "12", 2), kCacheKeyNotFound);
}

TEST_F(CacheDirTest, AFailedFillLeavesNoEntryAndTheNextLookupFillsAgain) {
  const Found f = locate("HELLO");
  ASSERT_EQ(f.rc, kCacheNewShadowFile);
  // Another lookup while the fill runs asks the host and fills nothing.
  const Found during = locate("HELLO");
  EXPECT_EQ(during.result, 0);
  EXPECT_EQ(during.rc, 0);
  AdeCacheEndFill(f.path, false);
  EXPECT_FALSE(fs::exists(f.path));
  ASSERT_EQ(AdeCacheCtlUpdate(), 0);
  EXPECT_EQ(control(), "V3R6M1\n");
  EXPECT_EQ(locate("HELLO").rc, kCacheNewShadowFile);
}

TEST_F(ForkingCacheDirTest, AKilledFillerLeavesNoEntry) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    resetShadowCacheForTests();
    if (testing::registerDaemonServed("CHILD", 6, kSystem) != 0) ::_exit(2);
    const Found f = locate("HELLO", "CHILD");
    std::ofstream(f.path) << "part of an answer";
    AdeCacheCtlUpdate();
    ::_exit(f.rc == kCacheNewShadowFile ? 0 : 1);  // killed before its fill ended
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(control(), "V3R6M1\n");
  activate(kServer);
  const Found f = locate("HELLO");
  EXPECT_EQ(f.rc, kCacheNewShadowFile);
  EXPECT_EQ(f.path, (dir_ / "KTXCACHE.001").string());
}

TEST_F(CacheDirTest, AKnownKeyWhoseShadowFileWentIsNew) {
  fill("HELLO", "text");
  fs::remove(dir_ / "KTXCACHE.000");
  std::string out;
  std::uint32_t capacity = 260;
  EXPECT_EQ(AdeCacheExist(1, std::string(kKeyHead) + "HELLO", false, &out, &capacity),
            kCacheKeyNotFound);
  const Found f = locate("HELLO");
  EXPECT_EQ(f.rc, kCacheNewShadowFile);
  EXPECT_EQ(f.path, (dir_ / "KTXCACHE.000").string());
}

TEST_F(CacheDirTest, KeysThatCannotBeCachedAskTheHost) {
  const std::string longKey(1000, 'K');
  Found f = locate(longKey.c_str());
  EXPECT_EQ(f.result, 0);
  EXPECT_EQ(f.rc, 0);
  f = locate("TWO\nLINES");
  EXPECT_EQ(f.result, 0);
  EXPECT_EQ(f.rc, 0);
  f = locate("HELLO", kServer, 12);
  EXPECT_EQ(f.rc, kAdeUnknownOpcode);
  f = locate("");
  EXPECT_EQ(f.rc, kAdeTransportFailed);
  std::string small;
  std::uint16_t rc = 0;
  EXPECT_EQ(AdeCacheLocateShadowFile(kServer, 1, 0x10, "HELLO", {}, &small, 5, &rc), 0);
  EXPECT_EQ(rc, kAdeBufferTooSmall);
  EXPECT_FALSE(fs::exists(dir_ / "KTXCACHE.000"));
}

TEST_F(ForkingCacheDirTest, TwoProcessesFillingAtOnceKeepEveryEntry) {
  constexpr int kEach = 50;
  std::vector<pid_t> children;
  for (const char* prefix : {"A", "B"}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      resetShadowCacheForTests();
      const std::string server = std::string("HOST") + prefix;
      if (testing::registerDaemonServed(server.c_str(), 6, kSystem) != 0) ::_exit(2);
      int good = 0;
      for (int i = 0; i < kEach; ++i) {
        const std::string key = prefix + std::to_string(i);
        good += fill(key.c_str(), key, server.c_str()).rc == kCacheNewShadowFile;
      }
      ::_exit(good == kEach ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::vector<std::string> saved = ids();
  EXPECT_EQ(saved.size(), 2u * kEach);
  EXPECT_EQ(std::set<std::string>(saved.begin(), saved.end()).size(), saved.size());
  // Each key's shadow file holds its own answer, looked up for the server that filled it.
  for (const char* prefix : {"A", "B"}) {
    const std::string server = std::string("HOST") + prefix;
    for (int i = 0; i < kEach; ++i) {
      const std::string key = prefix + std::to_string(i);
      const Found f = locate(key.c_str(), server.c_str());
      ASSERT_EQ(f.rc, 0) << key;
      std::string expected = "  " + key;
      putU16LE(reinterpret_cast<std::uint8_t*>(expected.data()),
               static_cast<std::uint16_t>(key.size()));
      EXPECT_EQ(text(f.path), expected) << key;
    }
  }
}

TEST_F(ShadowCacheTest, WithoutACacheDirectoryEveryLookupAnswers704AndOneReport) {
  ScopedEnv none("MERLCACHEDIR", nullptr);
  EXPECT_EQ(locate("HELLO").rc, kCacheNotAvailable);
  EXPECT_EQ(locate("HELLO").rc, kCacheNotAvailable);
  EXPECT_EQ(errorLogCount("MERLCACHEDIR= NOT FOUND OR NO VALUE FOR IT"), 1);
}

TEST_F(ShadowCacheTest, ADirectoryNameTooLongForItsFilesAnswers704) {
  const std::string longName = "/" + std::string(PATH_MAX, 'd');
  ScopedEnv tooLong("MERLCACHEDIR", longName.c_str());
  EXPECT_EQ(locate("HELLO").rc, kCacheNotAvailable);
  EXPECT_EQ(errorLogCount("MERLCACHEDIR= TOO LONG"), 1);
}

TEST_F(ShadowCacheTest, AMissingDirectoryAnswers704OnceThenItsFilesCannotBeMade) {
  ScopedEnv missing("MERLCACHEDIR", (dir_ / "none").c_str());
  EXPECT_EQ(locate("HELLO").rc, kCacheNotAvailable);
  EXPECT_EQ(errorLogCount("CACHE DIRECTORY NOT THERE."), 1);
  EXPECT_EQ(locate("HELLO").rc, kAdeShadowFileFailed);
  EXPECT_EQ(locate("HELLO", "LOCAL").rc, kCacheNoEntry);
}

TEST(LsfRecord, ReadsTheRecordsOfAShadowFile) {
  const fs::path path = merl::testing::freshTestDirectory("lsf-") / "KTXCACHE.000";
  std::ofstream(path, std::ios::binary) << std::string(
      "\x03\x00"
      "abc",
      5);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  char buffer[8] = {};
  std::uint16_t length = 2;
  EXPECT_EQ(AdeLSFRecord(file, false, buffer, &length), kAdeBufferTooSmall);
  std::rewind(file);
  length = 3;
  EXPECT_EQ(AdeLSFRecord(file, false, buffer, &length), 0);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  length = 3;
  EXPECT_EQ(AdeLSFRecord(file, false, buffer, &length), kAdeEndOfData);
  EXPECT_EQ(AdeLSFRecord(nullptr, false, buffer, &length), kAdeTransportFailed);
  std::fclose(file);

  // A length field cut short, and record bytes cut short.
  for (const auto& [bytes, code] :
       {std::pair{std::string("\x03", 1), kCacheBadRecord}, std::pair{std::string("\x03\x00"
                                                                                  "a",
                                                                                  3),
                                                                      kCacheBadData}}) {
    std::ofstream(path, std::ios::binary) << bytes;
    file = std::fopen(path.c_str(), "rb");
    length = 8;
    EXPECT_EQ(AdeLSFRecord(file, false, buffer, &length), code);
    std::fclose(file);
  }
}

TEST(CacheKeys, EachKindBuildsItsOwnFormat) {
  auto bytes = [](std::initializer_list<std::pair<std::size_t, std::string>> fields,
                  std::size_t size) {
    std::vector<std::uint8_t> data(size, 0);
    for (const auto& [at, text] : fields) std::memcpy(data.data() + at, text.data(), text.size());
    return data;
  };
  std::vector<std::uint8_t> kind5 = bytes({}, 6);
  putU16LE(kind5.data() + 4, 0x1AB);
  std::vector<std::uint8_t> kind6 = bytes({{6, "XY"}}, 8);
  putU16LE(kind6.data() + 2, static_cast<std::uint16_t>(-5));
  putU16LE(kind6.data() + 4, 7);
  std::vector<std::uint8_t> kind8 = bytes({{12, "ABCDEFGHIJ"}, {22, "LIB"}, {32, "TEXT"}}, 52);
  putU32LE(kind8.data() + 8, static_cast<std::uint32_t>(-2));
  std::vector<std::uint8_t> kind9 = bytes({}, 12);
  putU32LE(kind9.data(), 37);
  putU32LE(kind9.data() + 4, 0);
  putU32LE(kind9.data() + 8, static_cast<std::uint32_t>(-1));
  const struct {
    std::uint8_t kind;
    std::uint32_t flags;
    const char* text;
    std::vector<std::uint8_t> data;
    const char* key;
  } cases[] = {
      {1, 0x90, "MYLIB/QTXTSRC(HELLO)", {}, "MYLIB/QTXTSRC(HELLO)"},
      {2, 0x1090, nullptr, bytes({{0, "MYLIB/QCLSRC(A*)"}}, 17), "00001010.MYLIB/QCLSRC(A*)"},
      {3, 0x10, nullptr,
       bytes({{0, "FILE"}, {11, "LIB"}, {22, "FMT"}, {33, "*ALL"}, {44, "Y"}}, 45),
       "00000010.FILE.LIB.FMT.*ALL.Y"},
      {4, 0, nullptr, bytes({{0, "Q*"}, {11, "MYLIB"}, {22, "X"}, {33, "AB"}}, 36),
       "Q*.MYLIB.X.A.B"},
      {5, 0, "OBJ", kind5, "01AB.OBJ"},
      {6, 0, nullptr, kind6, "-5.7.X.Y"},
      {7, 0, nullptr, bytes({{0, "DEVF"}, {11, "QGPL"}}, 22), "DEVF.QGPL"},
      {8, 0, nullptr, kind8, "-2.ABCDEFGHIJ.LIB.TEXT"},
      {9, 0, "HOST", kind9, "37.0.-1"},
      {10, 0, "HOST", kind9, "37.0.-1"},
      // Names fill their 11-byte rooms without a NUL: each is cut at its room.
      {7, 0, nullptr, bytes({{0, "ABCDEFGHIJK"}, {11, "LMNOPQRSTUV"}}, 22),
       "ABCDEFGHIJK.LMNOPQRSTUV"},
  };
  for (const auto& c : cases) {
    std::string key;
    ASSERT_TRUE(AdeCacheBuildKey(c.kind, c.flags, c.text, c.data, &key)) << int{c.kind};
    EXPECT_EQ(key, c.key) << int{c.kind};
  }
  std::string key;
  EXPECT_FALSE(AdeCacheBuildKey(3, 0, nullptr, bytes({}, 44), &key));
  EXPECT_FALSE(AdeCacheBuildKey(8, 0, nullptr, bytes({}, 51), &key));
}

TEST(CacheKeys, TheServerPartNamesTheServerItsHostAndTheConversion) {
  struct Record {
    const char* name;
    const char* address = "";
    const char* system = "";
    std::uint32_t hostAddress = 0;  // network byte order
    std::uint32_t ccsid = 37;
    std::uint32_t codePage = 1252;
  };
  auto entry = [](const Record& r) {
    ActTabEntry e{};
    std::memcpy(e.name, r.name, std::strlen(r.name));
    std::memcpy(e.xcb.address, r.address, std::strlen(r.address));
    std::memcpy(e.xcb.hostSystem, r.system, std::strlen(r.system));
    e.xcb.hostAddress = r.hostAddress;
    e.xcb.hostCcsid = r.ccsid;
    e.xcb.pcCodePage = r.codePage;
    return e;
  };
  const std::uint32_t loopback = htonl(0x7F000001);
  const struct {
    Record record;
    std::optional<std::string> part;
  } cases[] = {
      // A configured host: its location.
      {{.name = "MYSRV", .address = "SYSA"}, "MYSRV/SYSA 37 1252 "},
      {{.name = "MYSRV", .address = "127.0.0.1", .ccsid = 5035, .codePage = 932},
       "MYSRV/127.0.0.1 5035 932 "},
      // A full address field has no NUL.
      {{.name = "MYSRV", .address = "ABCDEFGHIJKLMNOPQ"}, "MYSRV/ABCDEFGHIJKLMNOPQ 37 1252 "},
      // A host job: the system name it sent, else the address it came from.
      {{.name = "MYSRV", .system = "SIMHOST", .hostAddress = loopback}, "MYSRV/SIMHOST 37 1252 "},
      {{.name = "MYSRV", .system = "ABCDEFGH"}, "MYSRV/ABCDEFGH 37 1252 "},
      {{.name = "MYSRV", .hostAddress = loopback}, "MYSRV/127.0.0.1 37 1252 "},
      // A record that says nothing of its host; a name of full width.
      {{.name = "OTHSRVXY", .ccsid = 273, .codePage = 850}, "OTHSRVXY 273 850 "},
      {{.name = "MYSRV", .address = "MY SYS"}, std::nullopt},
      {{.name = "MY/SRV"}, std::nullopt},
      // Control bytes, in the name, the location or the system name a host job sent.
      {{.name = "MY\nSRV"}, std::nullopt},
      {{.name = "MYSRV", .address = "SYS\tA"}, std::nullopt},
      {{.name = "MYSRV", .system = "SYS\nA"}, std::nullopt},
      {{.name = "MYSRV", .system = "SYSA\x7F"}, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> part = AdeCacheServerKey(entry(c.record));
    EXPECT_EQ(part, c.part) << c.record.name << " " << c.record.address;
    if (!part) continue;
    const std::string key = *part + "MYLIB/F(M) 1 2";
    const CacheKeyParts split = splitCacheKey(key);
    EXPECT_EQ(split.server, c.record.name);
    EXPECT_EQ(split.kindKey, "MYLIB/F(M) 1 2");
  }
}

TEST(CacheKeys, AKeyWithoutAServerPartNamesNoServer) {
  for (const char* key : {"HELLO", "USR0001 MYLIB/MYMSGF", "A 37 X", "A 37 1252", " 37 1252 X",
                          "/HOST 37 1252 X", "A 3a 1252 X", "A  1252 X"}) {
    const CacheKeyParts split = splitCacheKey(key);
    EXPECT_EQ(split.server, "") << key;
    EXPECT_EQ(split.kindKey, key) << key;
  }
}

}  // namespace
}  // namespace merl::request
