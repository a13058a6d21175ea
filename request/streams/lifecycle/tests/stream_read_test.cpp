// Streams read to their end over a host server job of the simulated host behind its real IPC
// channel (classic), and through a daemon path answered by the same job: member lines in record
// and stream mode, list entries with the type filter, field descriptions, field and
// database-file lists, and the write-through to the shadow-file cache.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/active_server_table.h"
#include "common/request_protocol.h"
#include "hostsim/base/data_files.h"
#include "hostsim/model/host_job.h"
#include "hostsim/model/host_model.h"
#include "hostsim/testing/seed_data.h"
#include "platform/ktxcglob/shared_data.h"
#include "platform/testing/test_directory.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/lifecycle/stream_hooks.h"
#include "request/testing/host_job_variants.h"

namespace merl::request {
namespace {

using namespace testing::variant_names;

constexpr std::uint32_t kDataOnly = 0x400;  // member records without sequence number and date
constexpr std::int64_t kSeeded = 1700000000;

const std::vector<std::string> kThreeLines{"First line", "  second  ", "3"};
const std::vector<std::string> kFifteen{"ABCDEFGHIJKLMNO", "PQRSTUVWXYZ0123", "456789abcdefghi"};

std::string memberText(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += "000100231001" + line + "\n";
  return text;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

class StreamReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = merl::testing::freshTestDirectory("read-");
    fs::create_directories(dir_ / "libraries/MYLIB/QTXTSRC");
    fs::create_directories(dir_ / "libraries/MYLIB/QCLSRC");
    seed("MYLIB/QTXTSRC/source.conf", "text Text members\n");
    seed("MYLIB/QTXTSRC/THREE.TXT", memberText(kThreeLines));
    seed("MYLIB/QTXTSRC/FIFTEEN.TXT", memberText(kFifteen));
    seed("MYLIB/QTXTSRC/LONG.TXT", memberText({std::string(50, 'L'), "next"}));
    for (const char* m : {"A.CLP", "B.TXT", "C.CLP", "D.TXT"})
      seed(std::string("MYLIB/QCLSRC/") + m, "");
    model_ = std::make_unique<hostsim::HostModel>(dir_);
    const hostsim::UserProfile alice = hostsim::testing::seedAlice(*model_, "SECRET");
    variants_ = std::make_unique<testing::HostJobVariants>(*model_, alice);
  }
  void seed(const std::string& rel, const std::string& text) {
    hostsim::writeAtomically(dir_ / "libraries" / rel, text, kSeeded);
  }

  fs::path dir_;
  std::unique_ptr<hostsim::HostModel> model_;
  std::unique_ptr<testing::HostJobVariants> variants_;
};

using Reader = std::uint16_t (*)(ADECB*, char*, std::uint16_t, std::uint16_t*);
using Opener = std::uint16_t (*)(const char*, std::uint8_t, std::uint32_t, void*, ADECB**);
using Closer = std::uint16_t (*)(ADECB*);

struct Variant {
  const char* server;
  Opener open;
  Reader read;
  Closer close;
};
const Variant kVariants[] = {{kClassic, AdeOpen, AdeRead, AdeClose},
                             {kServed, VDEOpen, VDERead, VDEClose}};

// Every record of a stream until a nonzero code, and that code.
struct Records {
  std::vector<std::string> records;
  std::uint16_t last = 0;
};
Records readAll(const Variant& variant, ADECB* stream, std::uint16_t room = 256) {
  Records out;
  std::vector<char> buffer(room);
  for (;;) {
    std::uint16_t length = 0;
    out.last = variant.read(stream, buffer.data(), room, &length);
    if (out.last != 0) return out;
    out.records.emplace_back(buffer.data(), length);
  }
}

TEST_F(StreamReadTest, RecordModeDeliversEachLineThenEndOfDataOnBothVariants) {
  for (const Variant& variant : kVariants) {
    SCOPED_TRACE(variant.server);
    ADECB* stream = nullptr;
    ASSERT_EQ(variant.open(variant.server, 1, kDataOnly, const_cast<char*>("MYLIB/QTXTSRC(THREE)"),
                           &stream),
              0);
    std::vector<char> buffer(64);
    for (const auto& line : kThreeLines) {
      std::uint16_t length = 0;
      ASSERT_EQ(variant.read(stream, buffer.data(), 64, &length), 0);
      EXPECT_EQ(std::string(buffer.data(), length), line);
    }
    std::uint16_t length = 99;
    EXPECT_EQ(variant.read(stream, buffer.data(), 64, &length), kAdeEndOfData);
    EXPECT_EQ(length, 0);
    // Nothing more comes: still the end.
    EXPECT_EQ(variant.read(stream, buffer.data(), 64, &length), kAdeEndOfData);
    EXPECT_EQ(variant.close(stream), 0);
  }
}

TEST_F(StreamReadTest, ALineLongerThanTheBufferIsCutAndLeavesTheRestOfTheBufferAlone) {
  ADECB* stream = nullptr;
  ASSERT_EQ(AdeOpen(kClassic, 1, kDataOnly, const_cast<char*>("MYLIB/QTXTSRC(LONG)"), &stream), 0);
  std::vector<char> buffer(20, '#');
  std::uint16_t length = 0;
  EXPECT_EQ(AdeRead(stream, buffer.data(), 10, &length), kAdeRecordCut);
  EXPECT_EQ(length, 9);
  EXPECT_EQ(std::string(buffer.data(), 9), std::string(9, 'L'));
  EXPECT_EQ(std::string(buffer.data() + 10, 10), std::string(10, '#'));
  // The next line follows whole.
  EXPECT_EQ(AdeRead(stream, buffer.data(), 20, &length), 0);
  EXPECT_EQ(std::string(buffer.data(), length), "next");
  EXPECT_EQ(AdeClose(stream), 0);
}

TEST_F(StreamReadTest, StreamModeFillsEachBufferWithLinesAndKeepsWhatDidNotFit) {
  for (const Variant& variant : kVariants) {
    SCOPED_TRACE(variant.server);
    ADECB* stream = nullptr;
    ASSERT_EQ(variant.open(variant.server, 1, kDataOnly | kOpenStreamMode,
                           const_cast<char*>("MYLIB/QTXTSRC(FIFTEEN)"), &stream),
              0);
    char buffer[24];
    std::memset(buffer, '#', sizeof buffer);
    std::uint16_t length = 0;
    ASSERT_EQ(variant.read(stream, buffer, 20, &length), 0);
    ASSERT_EQ(length, 20);
    EXPECT_EQ(std::string(buffer, 20), "ABCDEFGHIJKLMNO\nPQRS");
    EXPECT_EQ(std::string(buffer + 20, 4), "####");
    ASSERT_EQ(variant.read(stream, buffer, 20, &length), 0);
    EXPECT_EQ(std::string(buffer, length), "TUVWXYZ0123\n456789ab");
    // The end record with code 0 ends the call with what it gathered.
    ASSERT_EQ(variant.read(stream, buffer, 20, &length), 0);
    EXPECT_EQ(std::string(buffer, length), "cdefghi\n");
    EXPECT_EQ(variant.read(stream, buffer, 20, &length), kAdeStreamReadFailed);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(variant.close(stream), 0);
  }
}

TEST_F(StreamReadTest, StreamModeHandsKeptBytesOutOverSmallerBuffers) {
  ADECB* stream = nullptr;
  ASSERT_EQ(AdeOpen(kClassic, 1, kDataOnly | kOpenStreamMode,
                    const_cast<char*>("MYLIB/QTXTSRC(LONG)"), &stream),
            0);
  std::string all;
  for (std::uint16_t room : {20, 4, 4, 7, 30, 30}) {
    std::vector<char> buffer(room + 8, '#');
    std::uint16_t length = 0;
    const std::uint16_t rc = AdeRead(stream, buffer.data(), room, &length);
    ASSERT_LE(length, room);
    EXPECT_EQ(std::string(buffer.data() + room, 8), std::string(8, '#'));
    all.append(buffer.data(), length);
    if (rc != 0) break;
  }
  EXPECT_EQ(all, std::string(50, 'L') + "\nnext\n");
  EXPECT_EQ(AdeClose(stream), 0);
}

TEST_F(StreamReadTest, TheTypeFilterDeliversOnlyMatchingEntries) {
  struct Case {
    const char* filter;
    std::vector<std::string> names;
  };
  for (const Case& c : {Case{"TXT", {"B", "D"}}, Case{"C?P PRX", {"A", "C"}}, Case{"RPG", {}}}) {
    SCOPED_TRACE(c.filter);
    for (const Variant& variant : kVariants) {
      SCOPED_TRACE(variant.server);
      ADECB* stream = nullptr;
      ASSERT_EQ(variant.open(variant.server, 2, 0x08000000, const_cast<char*>("MYLIB/QCLSRC(*ALL)"),
                             &stream),
                0);
      stream->typeFilter = strdup(c.filter);
      stream->filterOn = 1;
      const Records got = readAll(variant, stream);
      EXPECT_EQ(got.last, kAdeEndOfData);
      std::vector<std::string> names;
      for (const auto& r : got.records) names.push_back(r.substr(0, r.find(' ')));
      EXPECT_EQ(names, c.names);
      EXPECT_EQ(variant.close(stream), 0);
    }
  }
}

TEST_F(StreamReadTest, FieldDescriptionsAreDecodedInTheCallersBuffer) {
  for (const Variant& variant : kVariants) {
    SCOPED_TRACE(variant.server);
    ADECB* stream = nullptr;
    ASSERT_EQ(variant.open(variant.server, 2, 0x00800000,
                           const_cast<char*>("MYLIB/QTXTSRC FLDNAME(SRCD*)"), &stream),
              0);
    const Records got = readAll(variant, stream, 300);
    EXPECT_EQ(got.last, kAdeEndOfData);
    ASSERT_EQ(got.records.size(), 2u);
    const std::string& date = got.records[0];
    ASSERT_EQ(date.size(), 243u);
    EXPECT_STREQ(date.c_str(), "SRCDAT");
    EXPECT_STREQ(date.c_str() + 11, "");  // no part of a concatenation
    EXPECT_EQ(date[22], '\0');            // no precision letter
    EXPECT_STREQ(date.c_str() + 23, "Date");
    // Length 6, no decimal positions, zoned (2), at position 7, no CCSID.
    EXPECT_EQ(date.substr(74, 10), std::string("\x06\0\0\0\x02\0\x07\0\0\0", 10));
    EXPECT_EQ(date.substr(103, 4), std::string("  \0 ", 4));  // no data-type letter
    EXPECT_EQ(date.substr(170, 73), std::string(73, ' '));
    EXPECT_STREQ(got.records[1].c_str(), "SRCDTA");
    EXPECT_EQ(variant.close(stream), 0);
  }
}

TEST_F(StreamReadTest, FieldAndDatabaseFileListsDeliverTheirRecords) {
  for (const Variant& variant : kVariants) {
    SCOPED_TRACE(variant.server);
    std::uint8_t key[45] = {};
    std::memcpy(key, "QTXTSRC", 7);
    std::memcpy(key + 11, "MYLIB", 5);
    std::memcpy(key + 22, "QTXTSRC", 7);
    std::uint8_t result[454] = {};
    AdeOpenFieldList fields{key, result};
    ADECB* stream = nullptr;
    ASSERT_EQ(variant.open(variant.server, 3, 0, &fields, &stream), 0);
    Records got = readAll(variant, stream);
    EXPECT_EQ(got.last, kAdeEndOfData);
    ASSERT_EQ(got.records.size(), 3u);
    EXPECT_EQ(got.records[0], std::string("\x06\0\x06\0\x02\0", 6) + "SRCSEQ    Sequence number");
    EXPECT_EQ(variant.close(stream), 0);

    std::uint8_t dbKey[36] = {};
    std::memcpy(dbKey, "Q*", 2);
    std::memcpy(dbKey + 11, "MYLIB", 5);
    std::uint8_t head[36] = {};
    AdeOpenDatabaseFileList files{dbKey, head};
    ASSERT_EQ(variant.open(variant.server, 4, 0, &files, &stream), 0);
    got = readAll(variant, stream);
    EXPECT_EQ(got.last, kAdeEndOfData);
    ASSERT_EQ(got.records.size(), 2u);
    EXPECT_EQ(got.records[0].substr(0, 20), "QCLSRC    MYLIB     ");
    EXPECT_EQ(got.records[1], "QTXTSRC   MYLIB     Text members" + std::string(38, ' '));
    EXPECT_EQ(variant.close(stream), 0);
  }
}

// ---- Write-through to the shadow-file cache ----

// A cache of one shadow file, written by the workstation-local writer.
struct FakeCache {
  static inline fs::path shadow;
  static inline int controlUpdates = 0;
  static inline std::vector<std::string> listRecords;

  static bool locate(const ShadowLookup&, std::string* path, std::uint16_t* code) {
    // A new, empty shadow file that the stream fills.
    *path = shadow.string();
    *code = kCacheNewShadowFile;
    return true;
  }
  static std::uint16_t update() {
    ++controlUpdates;
    return 0;
  }
  static void endFill(const std::string& path, bool complete) {
    if (!complete) fs::remove(path);
  }
  static std::uint16_t writeShadow(std::FILE*, const void* record, std::uint16_t length) {
    listRecords.emplace_back(static_cast<const char*>(record), length);
    return 0;
  }
};

class WriteThroughTest : public StreamReadTest {
 protected:
  void SetUp() override {
    StreamReadTest::SetUp();
    FakeCache::shadow = dir_ / "shadow.lsf";
    FakeCache::controlUpdates = 0;
    FakeCache::listRecords.clear();
    hooks_->locateShadowFile = FakeCache::locate;
    hooks_->updateCacheControl = FakeCache::update;
    hooks_->endShadowFill = FakeCache::endFill;
    hooks_->writeShadowRecord = FakeCache::writeShadow;
  }
  // The member THREE opened to fill its shadow file; null when the open fails.
  static ADECB* openCachedMember() {
    char info[256];
    ADECB* stream = nullptr;
    if (AdeOpenGet(kClassic, "MYLIB/QTXTSRC(THREE)", nullptr, kDataOnly | kOpenUseCache, info,
                   sizeof info, nullptr, &stream) != 0) {
      AdeClose(stream);
      return nullptr;
    }
    return stream;
  }
  static std::string shadowText() {
    std::ifstream in(FakeCache::shadow, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  StreamHooksOverride hooks_;
};

TEST_F(WriteThroughTest, AMemberReadToItsEndLeavesExactlyTheDeliveredLinesInTheShadowFile) {
  ADECB* stream = openCachedMember();
  ASSERT_NE(stream, nullptr);
  ASSERT_NE(stream->cacheWriter, nullptr);
  const Records got = readAll(kVariants[0], stream);
  EXPECT_EQ(got.last, kAdeEndOfData);
  EXPECT_EQ(got.records, kThreeLines);
  EXPECT_TRUE(stream->fillComplete);
  EXPECT_EQ(AdeClose(stream), 0);
  EXPECT_EQ(shadowText(), joined(kThreeLines));
  EXPECT_EQ(FakeCache::controlUpdates, 1);
}

TEST_F(WriteThroughTest, AStreamClosedBeforeItsEndLeavesNoShadowFile) {
  ADECB* stream = openCachedMember();
  ASSERT_NE(stream, nullptr);
  char buffer[64];
  std::uint16_t length = 0;
  ASSERT_EQ(AdeRead(stream, buffer, sizeof buffer, &length), 0);
  EXPECT_FALSE(stream->fillComplete);
  EXPECT_EQ(AdeClose(stream), 0);
  EXPECT_FALSE(fs::exists(FakeCache::shadow));
  EXPECT_EQ(FakeCache::controlUpdates, 0);
}

TEST_F(WriteThroughTest, AnAnswerCutShortOfItsEndRecordNeverCompletesTheFill) {
  variants_->classic().job().failNextAnswer(hostsim::AnswerFault::kCutOff);
  ADECB* stream = openCachedMember();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(readAll(kVariants[0], stream).last, kAdeEndOfData);
  EXPECT_FALSE(stream->fillComplete);
  EXPECT_EQ(AdeClose(stream), 0);
  EXPECT_FALSE(fs::exists(FakeCache::shadow));
}

TEST_F(WriteThroughTest, ListEntriesAreWrittenThroughAsDelivered) {
  ADECB* stream = nullptr;
  ASSERT_EQ(AdeOpen(kClassic, 2, kOpenUseCache | 0x08000000,
                    const_cast<char*>("MYLIB/QCLSRC(*ALL)"), &stream),
            0);
  ASSERT_EQ(stream->cacheWrite, 1u);
  const Records got = readAll(kVariants[0], stream);
  EXPECT_EQ(got.last, kAdeEndOfData);
  EXPECT_EQ(got.records.size(), 4u);
  EXPECT_EQ(FakeCache::listRecords, got.records);
  EXPECT_TRUE(stream->fillComplete);
  EXPECT_EQ(AdeClose(stream), 0);
  EXPECT_EQ(FakeCache::controlUpdates, 1);
}

}  // namespace
}  // namespace merl::request
