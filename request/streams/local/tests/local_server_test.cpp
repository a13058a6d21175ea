// The workstation-local server on real files: streams through the exported open, read and close
// functions and the local operations directly, lists, dates, file information and the editor
// start (a stand-in on PATH that records its arguments).

#include "request/streams/local/local_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/request_protocol.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"
#include "request/ktxcreq.h"
#include "request/streams/transport/adecb.h"

namespace merl::request {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kBlock = 0x02;
constexpr char kSequence[] = "seqln=6 seqst=73";

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Read {
  std::uint16_t rc;
  std::string data;
  bool operator==(const Read&) const = default;
};

// Every read of the stream up to and including the first that is not 0 or 388.
std::vector<Read> readAll(ADECB* stream, std::uint16_t capacity) {
  std::vector<Read> reads;
  std::vector<char> buffer(capacity);
  for (int guard = 0; guard < 100000; ++guard) {
    std::uint16_t length = 0;
    const std::uint16_t rc = AdeRead(stream, buffer.data(), capacity, &length);
    reads.push_back({rc, std::string(buffer.data(), length)});
    if (rc != kAdeOk && rc != kAdeRecordCut) break;
  }
  return reads;
}

// The records of a stream read to its end in record mode, all 0 and then 260.
std::vector<std::string> records(ADECB* stream, std::uint16_t capacity = 200) {
  std::vector<std::string> out;
  for (const Read& read : readAll(stream, capacity)) {
    if (read.rc == kAdeEndOfData) break;
    EXPECT_EQ(read.rc, kAdeOk);
    out.push_back(read.data);
  }
  return out;
}

// The local time zone UTC for the life of the object.
class ScopedTz {
 public:
  ScopedTz() {
    zone_.emplace("TZ", "UTC0");
    tzset();
  }
  ~ScopedTz() {
    zone_.reset();
    tzset();
  }

 private:
  std::optional<merl::testing::ScopedEnv> zone_;
};

// 2001-03-02 14:05:09.
constexpr LocalDateTime kMarch2nd{0xD1, 0x07, 0x03, 0x02, 0x0E, 0x05, 0x09, 0x00};

class LocalServerTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = merl::testing::freshTestDirectory("local_"); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // The file opened for reading through AdeOpenGet on "LOCAL".
  static ADECB* openGet(const std::string& file, std::uint32_t flags,
                        const char* options = nullptr) {
    ADECB* stream = nullptr;
    EXPECT_EQ(AdeOpenGet("LOCAL", file.c_str(), options, flags, nullptr, 0, nullptr, &stream), 0);
    return stream;
  }

  // A put stream on the file.
  static ADECB* openPut(const std::string& file, std::uint32_t flags, const char* options = nullptr,
                        const void* stamp = nullptr, std::uint16_t* rc = nullptr) {
    auto* stream = new ADECB;
    stream->opcode = 13;
    stream->openFlags = flags;
    const std::uint16_t got = AdeLocalOpenWrite(file.c_str(), options, flags, stamp, stream);
    if (rc != nullptr) *rc = got;
    return stream;
  }

  // The code of a put open that is to fail; the stream is freed.
  static std::uint16_t putRefused(const std::string& file, std::uint32_t flags, const void* stamp) {
    std::uint16_t rc = 0;
    ADECB* stream = openPut(file, flags, nullptr, stamp, &rc);
    EXPECT_FALSE(stream->localFile);
    delete stream;
    return rc;
  }

  static std::uint16_t write(ADECB* stream, const std::string& data) {
    std::uint16_t written = 0;
    const std::uint16_t rc =
        AdeLocalWriteRecord(stream, data.data(), static_cast<std::uint16_t>(data.size()), &written);
    if (rc == kAdeOk) {
      EXPECT_EQ(written, data.size());
    }
    return rc;
  }

  fs::path dir_;
};

// ---- Reading ----

TEST_F(LocalServerTest, CrLfAndLfFilesReadAlikeInRecordModeAndWholeInRawBlockMode) {
  for (const std::string bytes : {"A\r\nBB\r\n", "A\nBB\n", "A\nBB"}) {
    SCOPED_TRACE(bytes);
    writeFile(path("f.txt"), bytes);
    ADECB* stream = openGet(path("f.txt"), 0);
    EXPECT_EQ(readAll(stream, 10), (std::vector<Read>{{0, "A"}, {0, "BB"}, {kAdeEndOfData, ""}}));
    EXPECT_EQ(AdeClose(stream), 0);

    stream = openGet(path("f.txt"), kBlock);
    EXPECT_EQ(readAll(stream, 100), (std::vector<Read>{{0, bytes}, {kAdeEndOfData, ""}}));
    EXPECT_EQ(AdeClose(stream), 0);
  }
}

TEST_F(LocalServerTest, ByteOneAIsDataWhereverItStands) {
  writeFile(path("f.txt"),
            "A\x1A"
            "B\r\n\x1A\n\x1A");
  ADECB* stream = openGet(path("f.txt"), 0);
  EXPECT_EQ(records(stream), (std::vector<std::string>{"A\x1A"
                                                       "B",
                                                       "\x1A", "\x1A"}));
  AdeClose(stream);
  stream = openGet(path("f.txt"), kBlock);
  EXPECT_EQ(readAll(stream, 3), (std::vector<Read>{{0,
                                                    "A\x1A"
                                                    "B"},
                                                   {0, "\r\n\x1A"},
                                                   {0, "\n\x1A"},
                                                   {kAdeEndOfData, ""}}));
  AdeClose(stream);
}

TEST_F(LocalServerTest, LinesAcrossAndBeyondTheReadBufferComeWholeOrCutTo388) {
  const std::string straddling(4090, 's');  // its end lies in the second buffer fill
  const std::string longer(9000, 'l');      // longer than the whole buffer
  writeFile(path("f.txt"), "head\n" + straddling + "\r\n" + longer + "\nend\n");
  ADECB* stream = openGet(path("f.txt"), 0);
  EXPECT_EQ(records(stream, 10000), (std::vector<std::string>{"head", straddling, longer, "end"}));
  AdeClose(stream);

  // The rest of a line cut to the caller's room is skipped, not delivered as a record.
  stream = openGet(path("f.txt"), 0);
  EXPECT_EQ(readAll(stream, 100), (std::vector<Read>{{0, "head"},
                                                     {kAdeRecordCut, std::string(100, 's')},
                                                     {kAdeRecordCut, std::string(100, 'l')},
                                                     {0, "end"},
                                                     {kAdeEndOfData, ""}}));
  AdeClose(stream);
}

TEST_F(LocalServerTest, SequenceNumbersMoveToTheFrontOfEachRecordRead) {
  const std::string line = std::string("MOVE X TO Y").append(61, ' ') + "000100";
  ASSERT_EQ(line.size(), 78u);
  // Short lines: the field is blank-filled; characters behind column 78 are dropped.
  writeFile(path("m.rpg"), line + "\r\n" + "SHORT\n" + line + "XYZ\n");
  ADECB* stream = openGet(path("m.rpg"), 0, kSequence);
  EXPECT_EQ(records(stream),
            (std::vector<std::string>{"000100MOVE X TO Y", "      SHORT", "000100MOVE X TO Y"}));
  AdeClose(stream);
  // The options text is the caller's and stays as it was.
  char options[] = "seqln=6 seqst=73";
  stream = openGet(path("m.rpg"), 0, options);
  EXPECT_STREQ(options, kSequence);
  AdeClose(stream);
}

TEST_F(LocalServerTest, BlockModeWithSequenceNumbersDeliversWholeLinesAndCutsOnlyALineTooLong) {
  // A line longer than the whole read buffer keeps only its first 78 columns.
  std::string file = std::string(9000, 'Z') + "\n";
  std::string expected = std::string(78, 'Z') + "\n";
  for (int i = 1; i <= 200; ++i) {
    char number[7];
    std::snprintf(number, sizeof number, "%06d", i * 100);
    file += std::string("LINE ")
                .append(std::to_string(i))
                .append(72 - 5 - std::to_string(i).size(), ' ') +
            number + "\n";
    expected += std::string(number) + "LINE " + std::to_string(i) + "\n";
  }
  writeFile(path("m.rpg"), file);  // about 16,000 bytes: lines straddle every buffer fill
  ADECB* stream = openGet(path("m.rpg"), kBlock, kSequence);
  std::string got;
  for (const Read& read : readAll(stream, 1000)) {
    if (read.rc == kAdeEndOfData) break;
    ASSERT_EQ(read.rc, kAdeOk);
    ASSERT_EQ(read.data.back(), '\n');  // whole lines only
    got += read.data;
  }
  EXPECT_EQ(got, expected);
  AdeClose(stream);

  stream = openGet(path("m.rpg"), kBlock, kSequence);
  const std::vector<Read> reads = readAll(stream, 10);
  ASSERT_GE(reads.size(), 2u);
  EXPECT_EQ(reads[0], (Read{kAdeRecordCut, std::string(10, 'Z')}));
  EXPECT_EQ(reads[1], (Read{kAdeRecordCut, "000100LINE"}));
  AdeClose(stream);
}

TEST_F(LocalServerTest, OpenGetHandsOutTheFileInformationAndDateStamp) {
  writeFile(path("f.txt"), "12345");
  char info[64] = {};
  std::uint8_t stamp[16] = {};
  ADECB* stream = nullptr;
  ASSERT_EQ(AdeOpenGet(nullptr, path("f.txt").c_str(), nullptr, kLocalItemSize | 0x8000, info,
                       sizeof info, reinterpret_cast<MemberStamp*>(stamp), &stream),
            0);
  EXPECT_EQ(std::string(info, 4), std::string("\x05\0\0\0", 4));
  LocalDateTime date{};
  ASSERT_EQ(AdeLocalFileDateTime(path("f.txt").c_str(), &date), 0);
  EXPECT_EQ(std::memcmp(stamp, date.data(), date.size()), 0);
  EXPECT_EQ(records(stream), std::vector<std::string>{"12345"});
  EXPECT_EQ(AdeClose(stream), 0);
}

TEST_F(LocalServerTest, OpensRefuseInvalidNamesAndMissingFiles) {
  for (const char* name : {"", "a*b", "a?b", "a<b", "a\"b", "a\tb"}) {
    ADECB* stream = nullptr;
    EXPECT_EQ(AdeOpenGet("local", name, nullptr, 0, nullptr, 0, nullptr, &stream), kLocalBadName)
        << name;
    AdeClose(stream);
    EXPECT_NE(putRefused((dir_ / name).string(), 0, nullptr), 0) << name;
  }
  EXPECT_TRUE(fs::is_empty(dir_));
  ADECB* stream = nullptr;
  EXPECT_EQ(AdeOpenGet("", path("none").c_str(), nullptr, 0, nullptr, 0, nullptr, &stream),
            kAdeLocalWriteFailed);
  EXPECT_FALSE(stream->localFile);
  AdeClose(stream);
}

// ---- Writing ----

TEST_F(LocalServerTest, RecordModeWritesEachRecordAsALineEndedByLf) {
  ADECB* stream = openPut(path("out.txt"), 0);
  EXPECT_EQ(write(stream, "ABC"), 0);
  EXPECT_EQ(write(stream, "DE\n"), 0);   // a record that ends in LF gets none added
  EXPECT_EQ(write(stream, "F\x1A"), 0);  // 0x1A is data
  EXPECT_EQ(write(stream, ""), 0);
  EXPECT_EQ(AdeLocalClose(stream), 0);
  EXPECT_EQ(readFile(path("out.txt")), "ABC\nDE\nF\x1A\n");
  delete stream;
}

TEST_F(LocalServerTest, SequenceNumbersGoBackBehindTheTextWritten) {
  ADECB* stream = openPut(path("m.rpg"), 0, kSequence);
  EXPECT_EQ(write(stream, "000100MOVE X TO Y"), 0);
  EXPECT_EQ(AdeLocalClose(stream), 0);
  EXPECT_EQ(readFile(path("m.rpg")), std::string("MOVE X TO Y").append(61, ' ') + "000100\n");
  delete stream;

  // Block mode: lines split anywhere across calls; the last one, without its LF, at the close.
  stream = openPut(path("b.rpg"), kBlock, kSequence);
  for (const std::string& piece :
       {std::string("000100A\r\n0002"), std::string("00B\n000300"), std::string(5000, 'C')})
    EXPECT_EQ(write(stream, piece), 0);
  EXPECT_EQ(AdeLocalClose(stream), 0);
  const std::string pad(71, ' ');
  EXPECT_EQ(readFile(path("b.rpg")),
            "A" + pad + "000100\nB" + pad + "000200\n" + std::string(72, 'C') + "000300");
  delete stream;
}

TEST_F(LocalServerTest, RawBlockModeWritesTheBytesAsTheyCome) {
  ADECB* stream = openPut(path("raw.bin"), kBlock);
  EXPECT_EQ(write(stream, std::string("a\r\nb\x1A", 5)), 0);
  EXPECT_EQ(AdeLocalClose(stream), 0);
  EXPECT_EQ(readFile(path("raw.bin")), std::string("a\r\nb\x1A", 5));
  delete stream;
}

TEST_F(LocalServerTest, APutWithAStampWritesOnlyAnUnchangedFile) {
  writeFile(path("f.txt"), "old\n");
  LocalDateTime date{};
  ASSERT_EQ(AdeLocalLock(path("f.txt").c_str(), date.data()), 0);
  std::uint8_t stamp[16] = {0, 8};
  std::memcpy(stamp + 2, date.data(), date.size());

  std::uint8_t wrong[16] = {0, 8};
  std::memcpy(wrong + 2, date.data(), date.size());
  wrong[2 + 6] ^= 1;  // another second
  EXPECT_EQ(putRefused(path("f.txt"), 0x8000, wrong), kLocalChanged);
  // Only the stamp's own length is compared: the year alone matches.
  std::uint8_t year[16] = {0, 2, wrong[2], wrong[3]};
  std::uint16_t rc = 0;
  ADECB* stream = openPut(path("f.txt"), 0x8000, nullptr, year, &rc);
  EXPECT_EQ(rc, 0);
  AdeLocalClose(stream);
  delete stream;
  EXPECT_EQ(putRefused(path("f.txt"), 0x8000, nullptr), kAdeTransportFailed);

  writeFile(path("f.txt"), "old\n");
  utimensat(AT_FDCWD, path("f.txt").c_str(), nullptr, 0);
  ASSERT_EQ(AdeLocalLock(path("f.txt").c_str(), date.data()), 0);
  std::memcpy(stamp + 2, date.data(), date.size());
  stream = openPut(path("f.txt"), 0x8000, nullptr, stamp, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(write(stream, "new"), 0);
  LocalDateTime after{};
  EXPECT_EQ(AdeLocalClosePut(stream, after.data()), 0);
  EXPECT_EQ(readFile(path("f.txt")), "new\n");
  LocalDateTime now{};
  ASSERT_EQ(AdeLocalFileDateTime(path("f.txt").c_str(), &now), 0);
  EXPECT_EQ(after, now);
  delete stream;
}

TEST_F(LocalServerTest, AWriteThatDoesNotReachTheDiskIsReportedAtTheCloseAndKeepsTheOldFile) {
  writeFile(path("f.txt"), "old\n");
  std::uint16_t rc = 0;
  ADECB* stream = openPut(path("f.txt"), 0, nullptr, nullptr, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(write(stream, "data that does not fit"), 0);
  {
    // The file may not grow beyond 4 bytes: the writes at the close fail as on a full disk.
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &old);
    rlimit limit{}, saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    limit = saved;
    limit.rlim_cur = 4;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    EXPECT_EQ(AdeLocalClose(stream), kLocalDiskFull);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &old, nullptr);
  }
  delete stream;
  EXPECT_EQ(readFile(path("f.txt")), "old\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(LocalServerTest, APutReplacesTheFileAtItsCloseAndAStreamFreedWithoutItLeavesIt) {
  writeFile(path("f.txt"), "old\n");
  ADECB* stream = openPut(path("f.txt"), 0);
  EXPECT_EQ(write(stream, "new"), 0);
  EXPECT_EQ(readFile(path("f.txt")), "old\n");
  EXPECT_EQ(AdeLocalClose(stream), 0);
  delete stream;
  EXPECT_EQ(readFile(path("f.txt")), "new\n");

  // Freed without its close (the stream's owner gave up): the old file, and nothing beside it.
  stream = openPut(path("f.txt"), 0);
  EXPECT_EQ(write(stream, "partial"), 0);
  AdeFreeADECB(stream);
  EXPECT_EQ(readFile(path("f.txt")), "new\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// ---- Lists ----

class LocalListTest : public LocalServerTest {
 protected:
  void SetUp() override {
    LocalServerTest::SetUp();
    writeFile(path("a.txt"), "123");
    writeFile(path("b.rpg"), "1234567");
    writeFile(path(".hidden"), "");
    fs::create_directory(dir_ / "sub");
    ASSERT_EQ(AdeLocalSetFileInfo(path("b.rpg").c_str(), "RPG\0Payroll",
                                  kLocalItemType | kLocalItemSubject),
              0);
    ASSERT_EQ(AdeLocalSetDateTime((path("b.rpg") + '\0').c_str(), 0, kMarch2nd, codes_), 0);
  }
  ADECB* openList(const std::string& wanted, std::uint32_t flags, std::uint16_t* rc) {
    auto* stream = new ADECB;
    *rc = AdeLocalOpenList(wanted.c_str(), flags, stream);
    return stream;
  }
  static std::vector<Read> closeAfter(ADECB* stream, std::uint16_t capacity) {
    std::vector<Read> reads = readAll(stream, capacity);
    AdeClose(stream);
    return reads;
  }
  std::uint16_t codes_[1] = {};
};

TEST_F(LocalListTest, FilesWithEachItemInItsPlace) {
  const std::string date(reinterpret_cast<const char*>(kMarch2nd.data()), 8);
  struct Case {
    std::uint32_t flags;
    std::string bRecord;
  } cases[] = {
      {0, std::string("b.rpg\0", 6)},
      {kLocalItemDate, std::string("b.rpg\0", 6) + date},
      {kLocalItemSize, std::string("b.rpg\0\7\0\0\0", 10)},
      {kLocalItemType, std::string("b.rpg\0RPG\0", 10)},
      {kLocalItemSubject, std::string("b.rpg\0Payroll\0", 14)},
      {kLocalItemDate | kLocalItemSize | kLocalItemType | kLocalItemSubject,
       std::string("b.rpg\0", 6) + date + std::string("\7\0\0\0RPG\0Payroll\0", 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    std::uint16_t rc = 0;
    ADECB* stream = openList(path("*"), c.flags, &rc);
    ASSERT_EQ(rc, 0);
    const std::vector<Read> reads = closeAfter(stream, 200);
    ASSERT_EQ(reads.size(), 3u);  // a.txt, b.rpg; no hidden file, no directory
    EXPECT_EQ(reads[0].data.substr(0, 6), std::string("a.txt\0", 6));
    EXPECT_EQ(reads[1], (Read{0, c.bRecord}));
    EXPECT_EQ(reads[2].rc, kAdeEndOfData);
  }
}

TEST_F(LocalListTest, APatternAndATypeFilterSelectFiles) {
  std::uint16_t rc = 0;
  std::string wanted = path("*") + "\x01" + "RPG";
  const std::string given = wanted;
  EXPECT_EQ(closeAfter(openList(wanted, 0, &rc), 100),
            (std::vector<Read>{{0, std::string("b.rpg\0", 6)}, {kAdeEndOfData, ""}}));
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(wanted, given);
  EXPECT_EQ(closeAfter(openList(path("?.txt"), 0, &rc), 100),
            (std::vector<Read>{{0, std::string("a.txt\0", 6)}, {kAdeEndOfData, ""}}));
  ADECB* stream = openList(path("*.cbl"), 0, &rc);
  EXPECT_EQ(rc, kLocalNotFound);
  EXPECT_FALSE(stream->localFile);
  delete stream;
  delete openList(path("missing/*"), 0, &rc);
  EXPECT_EQ(rc, kLocalNotFound);
  delete openList(path("a.txt/*"), 0, &rc);
  EXPECT_EQ(rc, kLocalNoPath);
}

TEST_F(LocalListTest, DirectoriesHaveZeroDateAndSize) {
  std::uint16_t rc = 0;
  ADECB* stream = openList(path("*"), 0x200 | kLocalItemDate | kLocalItemSize, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(closeAfter(stream, 100),
            (std::vector<Read>{{0, std::string("sub\0", 4) + std::string(12, '\0')},
                               {kAdeEndOfData, ""}}));
}

TEST_F(LocalListTest, TheOnlyDriveIsTheRoot) {
  for (const char* wanted : {"*", "/"}) {
    std::uint16_t rc = 0;
    ADECB* stream = openList(wanted, 0x200, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(readAll(stream, 1), (std::vector<Read>{{kAdeBufferTooSmall, ""}}));
    EXPECT_EQ(closeAfter(stream, 10),
              (std::vector<Read>{{0, std::string("/\0", 2)}, {kAdeEndOfData, ""}}));
  }
  for (const char* wanted : {"Q", "C:", "c:"}) {
    std::uint16_t rc = 0;
    delete openList(wanted, 0x200, &rc);
    EXPECT_EQ(rc, kLocalNoDrive) << wanted;
  }
}

TEST_F(LocalListTest, ARoomOneByteShortOfAnyItemIs130AndTheRecordWaits) {
  const std::uint32_t all = kLocalItemDate | kLocalItemSize | kLocalItemType | kLocalItemSubject;
  // b.rpg's record: name 6, date 8, size 4, type 4, subject 8.
  for (std::uint16_t end : {6, 14, 18, 22, 30}) {
    SCOPED_TRACE(end);
    std::uint16_t rc = 0;
    ADECB* stream = openList(path("b*"), all, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(readAll(stream, static_cast<std::uint16_t>(end - 1)),
              (std::vector<Read>{{kAdeBufferTooSmall, ""}}));
    const std::vector<Read> reads = closeAfter(stream, end == 30 ? 30 : 100);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].data.size(), 30u);
  }
}

// ---- Dates, file information, errors ----

TEST_F(LocalServerTest, DatesAreSetAndReadInLocalTime) {
  ScopedTz utc;
  writeFile(path("f.txt"), "x");
  const std::string names = path("f.txt") + '\0' + path("missing") + '\0' + "a*" + '\0';
  std::uint16_t codes[3] = {1, 1, 1};
  ASSERT_EQ(AdeLocalSetDateTime(names.c_str(), 0, kMarch2nd, codes), 0);
  EXPECT_EQ(codes[0], 0);
  EXPECT_EQ(codes[1], kLocalNotFound);
  EXPECT_EQ(codes[2], kLocalBadName);
  EXPECT_FALSE(fs::exists(path("missing")));
  struct stat st {};
  ASSERT_EQ(::stat(path("f.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 983541909);  // 2001-03-02 14:05:09 UTC

  std::uint8_t out[30];
  ASSERT_EQ(AdeLocalGetDateTime(names.c_str(), out), 0);
  std::uint16_t code = 0;
  std::memcpy(&code, out, 2);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(std::memcmp(out + 2, kMarch2nd.data(), 8), 0);
  std::memcpy(&code, out + 10, 2);
  EXPECT_EQ(code, kLocalNotFound);
  EXPECT_EQ(out[12], 0);
  std::memcpy(&code, out + 20, 2);
  EXPECT_EQ(code, kLocalBadName);

  // A zero year: now.
  ASSERT_EQ(AdeLocalSetDateTime(names.c_str(), 0, LocalDateTime{}, codes), 0);
  ASSERT_EQ(::stat(path("f.txt").c_str(), &st), 0);
  EXPECT_LE(std::abs(std::time(nullptr) - st.st_mtime), 5);
  LocalDateTime bad = kMarch2nd;
  bad[2] = 13;
  EXPECT_EQ(AdeLocalSetDateTime(names.c_str(), 0, bad, codes), kAdeLocalWriteFailed);

  LocalDateTime date{};
  EXPECT_EQ(AdeLocalLock(path("missing").c_str(), date.data()), kLocalNotFound);
  EXPECT_EQ(AdeLocalLock("a?", date.data()), kLocalBadName);
}

TEST_F(LocalServerTest, FileInformationItemsInOrderEachCheckedForRoom) {
  writeFile(path("f.txt"), "abc");
  ASSERT_EQ(
      AdeLocalSetFileInfo(path("f.txt").c_str(), "CLP\0Menu", kLocalItemType | kLocalItemSubject),
      0);
  const std::string full = path("f.txt");
  char info[512];
  const std::uint32_t all = kLocalItemPath | kLocalItemSize | kLocalItemType | kLocalItemSubject;
  ASSERT_EQ(AdeLocalGetFileInfo(full.c_str(), all, info, sizeof info), 0);
  EXPECT_EQ(std::string(info, full.size() + 14), full + std::string("\0\3\0\0\0CLP\0Menu\0", 14));
  // The path needs one byte beyond its NUL; each later item its own size.
  EXPECT_EQ(AdeLocalGetFileInfo(full.c_str(), kLocalItemPath, info,
                                static_cast<std::uint16_t>(full.size() + 1)),
            kAdeBufferTooSmall);
  EXPECT_EQ(AdeLocalGetFileInfo(full.c_str(), kLocalItemSize | kLocalItemType, info, 7),
            kAdeBufferTooSmall);
  EXPECT_EQ(AdeLocalGetFileInfo(full.c_str(), kLocalItemSize | kLocalItemType, info, 8), 0);
  // Only type: the subject is left as it was.
  ASSERT_EQ(AdeLocalSetFileInfo(full.c_str(), "RPG", kLocalItemType), 0);
  ASSERT_EQ(AdeLocalGetFileInfo(full.c_str(), kLocalItemType | kLocalItemSubject, info, 20), 0);
  EXPECT_EQ(std::string(info, 9), std::string("RPG\0Menu\0", 9));

  EXPECT_EQ(AdeLocalGetFileInfo(path("missing").c_str(), all, info, sizeof info), kLocalNotFound);
  EXPECT_EQ(AdeLocalGetFileInfo("<", all, info, sizeof info), kLocalBadName);
  EXPECT_EQ(AdeLocalSetFileInfo(">", "X", kLocalItemType), kLocalBadName);
}

TEST(LocalMapSystemError, EachErrorItsCode) {
  const std::pair<int, std::uint16_t> cases[] = {
      {0, 0},        {ENOENT, 384},  {ENOTDIR, 317}, {EACCES, 393}, {EPERM, 393},
      {EBADF, 133},  {ENOMEM, 13},   {ENOSPC, 394},  {EDQUOT, 394}, {ENAMETOOLONG, 385},
      {EILSEQ, 385}, {ENODATA, 260}, {ERANGE, 130},  {EIO, 259},    {EEXIST, 259},
  };
  for (const auto& [number, code] : cases)
    EXPECT_EQ(AdeLocalMapSystemError(number), code) << number;
}

TEST(LocalFullPath, NullEmptyNetworkAndOverlongNames) {
  std::string out;
  EXPECT_EQ(AdeLocalFullPath(nullptr, &out), kAdeWrongStream);
  EXPECT_EQ(AdeLocalFullPath("", &out), kLocalBadName);
  EXPECT_EQ(AdeLocalFullPath("\\\\host\\share", &out), kLocalNoFile);
  EXPECT_EQ(AdeLocalFullPath(("/" + std::string(5000, 'a')).c_str(), &out), kLocalBadName);
  EXPECT_EQ(AdeLocalFullPath("/a/./b/../c", &out), 0);
  EXPECT_EQ(out, "/a/c");
}

// ---- The editor ----

class EditorStartTest : public LocalServerTest {
 protected:
  void SetUp() override {
    LocalServerTest::SetUp();
    record_ = path("record");
    ASSERT_EQ(::mkfifo(record_.c_str(), 0600), 0);
    // The stand-in writes its arguments, each with a NUL, and where its input comes from.
    const fs::path editor = dir_ / "MERLEDIT";
    writeFile(editor,
              "#!/bin/sh\n"
              "{ for a in \"$@\"; do printf '%s\\0' \"$a\"; done;"
              " printf 'stdin=%s\\0' \"$(readlink /proc/self/fd/0)\"; } > \"$MERL_EDIT_RECORD\"\n");
    fs::permissions(editor, fs::perms::owner_all);
    searchPath_ = dir_.string() + ":" + (getenv("PATH") ? getenv("PATH") : "");
  }

  // What the stand-in recorded, split at its NULs; empty when it wrote nothing in 20 s.
  std::vector<std::string> recorded(int reader) {
    std::string bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      pollfd p{reader, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0) break;
      char chunk[512];
      const ssize_t n = ::read(reader, chunk, sizeof chunk);
      if (n > 0) bytes.append(chunk, static_cast<std::size_t>(n));
      if (n == 0) break;  // the stand-in closed its end
      if (n < 0 && errno != EAGAIN) break;
    }
    std::vector<std::string> words;
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t end = bytes.find('\0', at);
      words.push_back(bytes.substr(at, end - at));
      at = end == std::string::npos ? bytes.size() : end + 1;
    }
    return words;
  }

  std::vector<std::string> startThroughAdeOpen(const std::string& text) {
    merl::testing::ScopedEnv pathVariable("PATH", searchPath_.c_str());
    merl::testing::ScopedEnv recordVariable("MERL_EDIT_RECORD", record_.c_str());
    const int reader = ::open(record_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(reader, 0);
    ADECB* stream = nullptr;
    EXPECT_EQ(AdeOpen("LOCAL", 16, 0, const_cast<char*>(text.c_str()), &stream), 0);
    // A command for the workstation has no messages.
    char buffer[16];
    std::uint16_t length = 0;
    EXPECT_EQ(AdeRead(stream, buffer, sizeof buffer, &length), kAdeEndOfData);
    EXPECT_EQ(AdeClose(stream), 0);
    std::vector<std::string> words = recorded(reader);
    ::close(reader);
    return words;
  }

  std::string record_;
  std::string searchPath_;
};

TEST_F(EditorStartTest, AdeOpenKind16StartsTheEditorOnTheFileWithNoInput) {
  EXPECT_EQ(startThroughAdeOpen("/src/my file.rpg"),
            (std::vector<std::string>{"/C", "MERL", "D", "LOCAL", "/src/my file.rpg",
                                      "stdin=/dev/null"}));
}

TEST_F(EditorStartTest, TheFileNameIsOneArgumentWhateverQuotesItHolds) {
  EXPECT_EQ(startThroughAdeOpen("/src/a\" \"/C\" \"b"),
            (std::vector<std::string>{"/C", "MERL", "D", "LOCAL", "/src/a\" \"/C\" \"b",
                                      "stdin=/dev/null"}));
}

TEST_F(EditorStartTest, TheCommandLineIsCutAt254Characters) {
  // The line is MERLEDIT /C MERL D LOCAL, two blanks, the quoted text: 27 characters before it.
  const std::string text(300, 'x');
  const std::vector<std::string> words = startThroughAdeOpen(text);
  ASSERT_EQ(words.size(), 6u);
  EXPECT_EQ(words[4], std::string(254 - 27, 'x'));
}

TEST(LocalRunProgram, AProgramThatCannotStartIsMinus300) {
  EXPECT_EQ(runProgram({"no-such-program-anywhere", "arg"}), -300);
  EXPECT_EQ(runProgram({}), -300);
}

}  // namespace
}  // namespace merl::request
