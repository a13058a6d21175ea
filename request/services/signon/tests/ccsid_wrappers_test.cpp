// VDEGetRelatedDefaultCCSID and VDEGetESCSEPElements against the simulated host in this process:
// a daemon-served server reached through the run-time library's program call, a classic server
// behind a host server job's real IPC channel, and a fake of the shadow-file cache whose records
// are real files.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/active_server_table.h"
#include "common/request_protocol.h"
#include "platform/base/byte_order.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"
#include "request/testing/remote_server.h"
#include "request/streams/transport/session.h"
#include "request/streams/cache/shadow_cache.h"
#include "request/streams/lifecycle/stream_hooks.h"
#include "request/testing/fake_daemon_path.h"
#include "request/testing/host_job_channel.h"
#include "request/testing/translation_fixture.h"
#include "runtime/host/security/security_manager.h"

namespace merl::request {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Elements = std::array<std::uint32_t, 32>;
using merl::request::testing::errorLogCount;

constexpr std::uint32_t kUseCache = 0x10;
constexpr std::uint32_t kRefresh = 0x80;

// ---- A fake of the cache: one shadow file the test names, records as u16 length and bytes ----

struct FakeCache {
  std::string path;
  std::uint16_t code = 0;  // 0 a known key, 709 a new one, anything else a failed lookup
  int locates = 0;
  int controlUpdates = 0;
  std::uint16_t writeResult = 0;
  std::uint8_t kind = 0;
  Bytes key;
};
FakeCache cache;

bool fakeLocate(const ShadowLookup& lookup, std::string* path, std::uint16_t* code) {
  ++cache.locates;
  cache.kind = lookup.kind;
  cache.key.assign(lookup.keyData.begin(), lookup.keyData.end());
  *code = cache.code;
  if (cache.code != 0 && cache.code != kCacheNewShadowFile) return false;
  if (cache.code == kCacheNewShadowFile) std::ofstream{cache.path};
  *path = cache.path;
  return true;
}

std::uint16_t fakeRead(std::FILE* file, void* buffer, std::uint16_t* length) {
  std::uint8_t head[2];
  const std::size_t got = std::fread(head, 1, 2, file);
  if (got == 0) return 260;
  if (got == 1) return kCacheBadRecord;
  const std::uint16_t n = getU16LE(head);
  if (n > *length) return 130;
  if (std::fread(buffer, 1, n, file) != n) return kCacheBadData;
  *length = n;
  return 0;
}

std::uint16_t fakeWrite(std::FILE* file, const void* record, std::uint16_t length) {
  if (cache.writeResult != 0) return cache.writeResult;
  std::uint8_t head[2];
  putU16LE(head, length);
  if (std::fwrite(head, 1, 2, file) != 2) return kCacheBadRecord;
  return std::fwrite(record, 1, length, file) == length ? 0 : kCacheBadData;
}

Bytes fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A shadow file of one record.
void writeRecord(const std::string& path, const Bytes& record) {
  Bytes bytes(2);
  putU16LE(bytes.data(), static_cast<std::uint16_t>(record.size()));
  bytes.insert(bytes.end(), record.begin(), record.end());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

Bytes le32(const std::vector<std::uint32_t>& values) {
  Bytes out;
  for (const std::uint32_t v : values) {
    out.resize(out.size() + 4);
    putU32LE(out.data() + out.size() - 4, v);
  }
  return out;
}

// The 148-byte record of encoding elements: count, value, the elements, a feedback.
Bytes elementsRecord(std::uint32_t count, std::uint32_t value,
                     const std::vector<std::uint32_t>& elements, std::uint16_t feedbackClass = 0,
                     std::uint16_t feedbackCode = 0) {
  Bytes record = le32({count, value});
  Bytes e = le32(elements);
  e.resize(128);
  record.insert(record.end(), e.begin(), e.end());
  record.resize(record.size() + 12);
  putU16LE(record.data() + 136, feedbackClass);
  putU16LE(record.data() + 138, feedbackCode);
  return record;
}

// ---- The fixture: RAPI daemon-served (signed on as ALICE), MERLHOST classic ----

class CcsidWrapperTest : public testing::RemoteServerFixture {
 protected:
  void SetUp() override {
    RemoteServerFixture::SetUp();
    dir = merl::testing::freshTestDirectory("ccsid-cache-");
    cache = FakeCache{};
    cache.path = (dir / "KTXCACHE.000").string();
    hooks->locateShadowFile = fakeLocate;
    hooks->readShadowRecord = fakeRead;
    hooks->writeShadowRecord = fakeWrite;
    hooks->updateCacheControl = []() -> std::uint16_t {
      ++cache.controlUpdates;
      return 0;
    };
    hooks->endShadowFill = [](const std::string& path, bool complete) {
      if (!complete) std::filesystem::remove(path);
    };
    SecurityManager::setTempLogon("ALICE", "SECRET", location);
    classic = std::make_unique<testing::HostJobChannel>(host->model());
  }
  void TearDown() override {
    classic->stop();
    RemoteServerFixture::TearDown();
  }

  // QTQGRDC answering input1 + 1, counted.
  void countRelatedCcsidCalls() {
    host->programs().addProgram("QSYS", "QTQGRDC", [this](hostsim::HostCall&, auto& p) {
      ++hostCalls;
      putU32BE(p[3].data.data(), getU32BE(p[0].data.data()) + 1);
      return true;
    });
  }

  // The elements of CCSID 939 in the host's table, asked without the cache.
  static void expectElementsOf939(const char* server) {
    std::uint32_t count = 32, value = 0;
    Elements elements{};
    EXPECT_EQ(VDEGetESCSEPElements(server, 939, 0, &count, &value, elements.data(), 0), 0);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(value, 0x1301u);
    EXPECT_EQ(Elements({1172, 1027, 370, 300}), elements);
  }

  fs::path dir;
  StreamHooksOverride hooks;
  testing::FakeDaemonPath daemon{{kServer}};
  std::unique_ptr<testing::HostJobChannel> classic;
  std::atomic<int> hostCalls{0};
};

TEST_F(CcsidWrapperTest, RelatedCcsidWithoutTheCache) {
  std::uint32_t related = 0;
  EXPECT_EQ(VDEGetRelatedDefaultCCSID(kServer, 37, 0, 0, &related, 0), 0);
  EXPECT_EQ(related, 437u);
  EXPECT_EQ(VDEGetRelatedDefaultCCSID(kServer, 4711, 0, 0, &related, 0), 786);
  EXPECT_EQ(VDEGetRelatedDefaultCCSID(kServer, 37, 0, 0, nullptr, kUseCache), 768);
  EXPECT_EQ(VDEGetRelatedDefaultCCSID(classic->server().c_str(), 37, 0, 0, &related, kUseCache),
            721);
  EXPECT_EQ(VDEGetRelatedDefaultCCSID(nullptr, 37, 0, 0, &related, 0), 721);
  EXPECT_EQ(cache.locates, 0);
}

TEST_F(CcsidWrapperTest, AMissIsFetchedAndKeptAndAHitAsksNoHost) {
  countRelatedCcsidCalls();
  cache.code = kCacheNewShadowFile;
  std::uint32_t related = 0;
  EXPECT_EQ(VDEGetRelatedDefaultCCSID(kServer, 1200, 2, 3, &related, kUseCache), 709);
  EXPECT_EQ(related, 1201u);
  EXPECT_EQ(cache.kind, 9);
  EXPECT_EQ(cache.key, le32({1200, 2, 3}));
  Bytes expected = {16, 0};
  for (const std::uint8_t b : le32({1201})) expected.push_back(b);
  expected.resize(18);
  EXPECT_EQ(fileBytes(cache.path), expected);
  EXPECT_EQ(cache.controlUpdates, 1);
  EXPECT_EQ(hostCalls, 1);

  cache.code = 0;
  related = 0;
  EXPECT_EQ(VDEGetRelatedDefaultCCSID(kServer, 1200, 2, 3, &related, kUseCache), 0);
  EXPECT_EQ(related, 1201u);
  EXPECT_EQ(hostCalls, 1);
  EXPECT_EQ(cache.controlUpdates, 1);

  // A refresh asks the host again and renews the record.
  EXPECT_EQ(VDEGetRelatedDefaultCCSID(kServer, 1200, 2, 3, &related, kUseCache | kRefresh), 0);
  EXPECT_EQ(hostCalls, 2);
  EXPECT_EQ(cache.controlUpdates, 2);
  EXPECT_EQ(fileBytes(cache.path), expected);

  // A failed lookup is the answer.
  cache.code = 705;
  EXPECT_EQ(VDEGetRelatedDefaultCCSID(kServer, 1200, 2, 3, &related, kUseCache), 705);
  EXPECT_EQ(hostCalls, 2);
}

TEST_F(CcsidWrapperTest, CachedRecordsThatCannotServe) {
  const std::string badSize =
      "VDEGetRelatedDefaultCCSID: LSF FREAD, BAD DATA SIZE FROM " + cache.path + ".";
  const std::string noFile =
      "VDEGetRelatedDefaultCCSID: LSF FOPEN (READ) FAIL FOR " + cache.path + ".";
  const std::string badRecord =
      "VDEGetESCSEPElements: LSF FREAD, BAD RECORD FROM " + cache.path + ".";
  std::uint32_t related = 99;
  writeRecord(cache.path, Bytes(15, 0));
  EXPECT_EQ(VDEGetRelatedDefaultCCSID(kServer, 37, 0, 0, &related, kUseCache), 707);
  EXPECT_EQ(errorLogCount(badSize), 1);

  std::ofstream{cache.path};
  EXPECT_EQ(VDEGetRelatedDefaultCCSID(kServer, 37, 0, 0, &related, kUseCache), 291);

  Bytes withFeedback = le32({1208});
  withFeedback.resize(16);
  withFeedback[4] = 1;
  withFeedback[6] = 2;
  writeRecord(cache.path, withFeedback);
  EXPECT_EQ(VDEGetRelatedDefaultCCSID(kServer, 37, 0, 0, &related, kUseCache), 786);
  EXPECT_EQ(related, 99u);

  fs::remove(cache.path);
  EXPECT_EQ(VDEGetRelatedDefaultCCSID(kServer, 37, 0, 0, &related, kUseCache), 707);
  EXPECT_EQ(errorLogCount(noFile), 1);

  // A length field cut short.
  std::ofstream(cache.path) << 'x';
  std::uint32_t count = 32, value = 0;
  Elements elements{};
  EXPECT_EQ(VDEGetESCSEPElements(kServer, 939, 0, &count, &value, elements.data(), kUseCache), 707);
  EXPECT_EQ(errorLogCount(badRecord), 1);
  EXPECT_EQ(cache.controlUpdates, 0);
}

TEST_F(CcsidWrapperTest, TheCacheAnswersAgainAfterTheProcessStartsAfresh) {
  streamHooks() = defaultStreamHooks();
  merl::testing::ScopedEnv cacheDir("MERLCACHEDIR", dir.c_str());
  resetShadowCacheForTests();
  countRelatedCcsidCalls();
  std::uint32_t related = 0;
  EXPECT_EQ(VDEGetRelatedDefaultCCSID(kServer, 1200, 2, 3, &related, kUseCache), 709);
  std::uint32_t count = 32, value = 0;
  Elements elements{};
  const char* classicServer = classic->server().c_str();
  EXPECT_EQ(VDEGetESCSEPElements(classicServer, 939, 0, &count, &value, elements.data(), kUseCache),
            709);
  // What a new process finds: the control file and the shadow files.
  resetShadowCacheForTests();
  related = 0;
  count = 32;
  elements = {};
  EXPECT_EQ(VDEGetRelatedDefaultCCSID(kServer, 1200, 2, 3, &related, kUseCache), 0);
  EXPECT_EQ(related, 1201u);
  EXPECT_EQ(hostCalls, 1);
  EXPECT_EQ(VDEGetESCSEPElements(classicServer, 939, 0, &count, &value, elements.data(), kUseCache),
            0);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(Elements({1172, 1027, 370, 300}), elements);
  // Once the server is gone, its answers still serve it, and no other server.
  classic->stop();
  count = 32;
  elements = {};
  EXPECT_EQ(VDEGetESCSEPElements(classicServer, 939, 0, &count, &value, elements.data(), kUseCache),
            0);
  EXPECT_EQ(Elements({1172, 1027, 370, 300}), elements);
  EXPECT_EQ(VDEGetESCSEPElements("NONE", 939, 0, &count, &value, elements.data(), kUseCache),
            kCacheNoEntry);
  resetShadowCacheForTests();
}

TEST_F(CcsidWrapperTest, AFailedFillKeepsNoShadowFile) {
  host->programs().addProgram("QSYS", "QTQGRDC", [](hostsim::HostCall& call, auto&) {
    return call.fail("CPF9999", "Function check.");
  });
  cache.code = kCacheNewShadowFile;
  std::uint32_t related = 0;
  const std::uint16_t rc = VDEGetRelatedDefaultCCSID(kServer, 37, 0, 0, &related, kUseCache);
  EXPECT_NE(rc, 0);
  EXPECT_NE(rc, 709);
  EXPECT_FALSE(fs::exists(cache.path));
  EXPECT_EQ(cache.controlUpdates, 0);

  // A refresh that fails leaves the record there is.
  writeRecord(cache.path, le32({1, 0, 0, 0}));
  cache.code = 0;
  EXPECT_NE(VDEGetRelatedDefaultCCSID(kServer, 37, 0, 0, &related, kUseCache | kRefresh), 0);
  EXPECT_EQ(fileBytes(cache.path).size(), 18u);
}

TEST_F(CcsidWrapperTest, AWriteThatFailsIsReportedWithTheRelatedCcsidName) {
  const struct {
    std::uint16_t writer;
    std::uint16_t result;
    const char* report;
  } cases[] = {
      {kCacheBadRecord, 707, "VDEGetRelatedDefaultCCSID: LSF FWRITE ERROR, (CHKOUT) RECORD TO "},
      {kCacheBadData, 707, "VDEGetRelatedDefaultCCSID: LSF FWRITE ERROR, (CHKOUT) DATA TO "},
      {133, 133, nullptr},
  };
  for (const auto& c : cases) {
    cache.code = kCacheNewShadowFile;
    cache.writeResult = c.writer;
    std::uint32_t count = 32, value = 0;
    Elements elements{};
    EXPECT_EQ(VDEGetESCSEPElements(kServer, 939, 0, &count, &value, elements.data(), kUseCache),
              c.result);
    if (c.report) {
      EXPECT_EQ(errorLogCount(c.report + cache.path + "."), 1) << c.report;
    }
    EXPECT_FALSE(fs::exists(cache.path));
  }
  EXPECT_EQ(cache.controlUpdates, 0);
}

TEST_F(CcsidWrapperTest, EncodingElementsOfADaemonServedServer) {
  expectElementsOf939(kServer);
  std::uint32_t count = 32, value = 0;
  Elements elements{};

  // Kept in the cache as one 148-byte record and delivered whole from it.
  cache.code = kCacheNewShadowFile;
  count = 32;
  EXPECT_EQ(VDEGetESCSEPElements(kServer, 13488, 1, &count, &value, elements.data(), kUseCache),
            709);
  EXPECT_EQ(cache.kind, 10);
  EXPECT_EQ(cache.key, le32({13488, 1, 32}));
  EXPECT_EQ(count, 32u);
  const Bytes file = fileBytes(cache.path);
  ASSERT_EQ(file.size(), 150u);
  EXPECT_EQ(Bytes(file.begin() + 2, file.end()),
            elementsRecord(32, 0x7200, std::vector<std::uint32_t>(32, 1200)));

  cache.code = 0;
  writeRecord(cache.path, elementsRecord(3, 0x2100, {7, 8, 9}, 1, 2));
  EXPECT_EQ(VDEGetESCSEPElements(kServer, 437, 0, &count, &value, elements.data(), kUseCache), 786);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(value, 0x2100u);
  EXPECT_EQ(elements[2], 9u);
  EXPECT_EQ(elements[3], 0u);
}

TEST_F(CcsidWrapperTest, TheWorkstationHasNoEncodingElements) {
  std::uint32_t count = 32, value = 0;
  Elements elements{};
  for (const char* server : {static_cast<const char*>(nullptr), "", "LOCAL", "local"}) {
    EXPECT_EQ(
        VDEGetESCSEPElements(server, 939, 0, &count, &value, elements.data(), kUseCache | kRefresh),
        21);
  }
  EXPECT_EQ(cache.locates, 0);
  EXPECT_EQ(VDEGetESCSEPElements(kServer, 939, 0, nullptr, &value, elements.data(), 0), 768);
}

TEST_F(CcsidWrapperTest, EncodingElementsOverAClassicChannel) {
  const char* server = classic->server().c_str();
  expectElementsOf939(server);
  std::uint32_t count = 32, value = 0;
  Elements elements{};

  // The host tells 40 elements; 32 fit.
  EXPECT_EQ(VDEGetESCSEPElements(server, 13488, 0, &count, &value, elements.data(), 0), 0);
  EXPECT_EQ(count, 32u);
  EXPECT_EQ(elements[31], 1200u);

  EXPECT_EQ(VDEGetESCSEPElements(server, 4711, 0, &count, &value, elements.data(), 0), 786);

  // A reply that ends after its header does not hold the answer.
  classic->job().failNextAnswer(hostsim::AnswerFault::kHeaderOnly);
  EXPECT_EQ(VDEGetESCSEPElements(server, 939, 0, &count, &value, elements.data(), 0), 133);

  // Kept in the cache like a daemon-served server's answer.
  cache.code = kCacheNewShadowFile;
  count = 32;
  EXPECT_EQ(VDEGetESCSEPElements(server, 939, 0, &count, &value, elements.data(), kUseCache), 709);
  const Bytes file = fileBytes(cache.path);
  ASSERT_EQ(file.size(), 150u);
  EXPECT_EQ(Bytes(file.begin() + 2, file.end()), elementsRecord(4, 0x1301, {1172, 1027, 370, 300}));
  EXPECT_EQ(cache.controlUpdates, 1);
}

TEST_F(CcsidWrapperTest, AClassicServerMustBeOfHostClassSixAndItsSessionFree) {
  const char* server = classic->server().c_str();
  std::uint32_t count = 32, value = 0;
  Elements elements{};
  {
    // Another client holds the channel (on a thread of its own, as a channel end is the thread's).
    std::promise<std::uint16_t> acquired;
    std::promise<void> release;
    std::thread holder([&] {
      IpcChannel* held = nullptr;
      acquired.set_value(AdeAcquireSession(server, 0, &held));
      release.get_future().wait();
      IpcClose(held);
    });
    ASSERT_EQ(acquired.get_future().get(), 0);
    EXPECT_EQ(VDEGetESCSEPElements(server, 939, 0, &count, &value, elements.data(), kFlagNoWait),
              32668);
    release.set_value();
    holder.join();
  }
  EXPECT_EQ(VDEGetESCSEPElements(server, 939, 0, &count, &value, elements.data(), kFlagNoWait), 0);

  SMSDLGactive(server)->xcb.hostClass = 5;
  EXPECT_EQ(VDEGetESCSEPElements(server, 939, 0, &count, &value, elements.data(), 0), 7);
  EXPECT_EQ(VDEGetESCSEPElements("NOSUCH", 939, 0, &count, &value, elements.data(), 0), 133);
}

}  // namespace
}  // namespace merl::request
