// Source files and members of the host model, read from and written back to the data directory.

#include "hostsim/files/source_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hostsim/base/data_files.h"
#include "hostsim/model/host_model.h"
#include "hostsim/testing/raw_client.h"
#include "platform/testing/test_directory.h"

namespace merl::hostsim {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::ebcdic;
using testing::hex;
using testing::operator+;

constexpr std::int64_t kSeeded = 1700000000;  // 2023-11-14 22:13:20 UTC

class SourceFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = merl::testing::freshTestDirectory("src-");
    fs::create_directories(dir_ / "libraries" / "mylib" / "qtxtsrc");
  }
  void write(const fs::path& rel, const std::string& text) {
    writeAtomically(dir_ / rel, text, kSeeded);
  }
  fs::path file(const char* name) { return fs::path("libraries/mylib/qtxtsrc") / name; }

  fs::path dir_;
};

SourceRecord record(std::uint32_t sequence, std::uint32_t date, Bytes data) {
  return {sequence, date, std::move(data)};
}

TEST_F(SourceFilesTest, ReadsFilesAndMembersOfTheDataDirectory) {
  write(file("source.conf"), "rcdlen 112\ntext Text members\nmember hello Greets the world\n");
  write(file("hello.txt"),
        "000150231001First\r\n"
        "second, numbered after the first\n"
        "\n"
        "000900000000a\\\\b\\nc\\rd\\x1Ae\\q\n");
  write(file("EMPTY"), "");
  write(file("not.a.member"), "x");  // not a host name: passed over
  write(file("LEFT.TXT.tmp"), "x");  // a write that did not finish
  fs::create_directories(dir_ / "libraries" / "mylib" / "not a file");
  fs::create_directories(dir_ / "libraries" / "mylib" / "records");  // a database file
  write("libraries/mylib/records/file.conf", "record-length 10\n");
  write("libraries/mylib/records/records", "");

  HostModel model(dir_);
  const SourceFiles& sources = model.sourceFiles();
  auto f = sources.file("MYLIB", "QTXTSRC");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->recordLength, 112u);
  EXPECT_EQ(f->text, "Text members");
  ASSERT_EQ(sources.files("MYLIB").size(), 1u);
  EXPECT_TRUE(model.recordFile("MYLIB", "RECORDS"));
  EXPECT_THROW(model.createRecordFile("MYLIB", "QTXTSRC", {20, std::nullopt}),
               std::invalid_argument);  // a source file has the name
  EXPECT_TRUE(sources.files("QGPL").empty());

  auto members = sources.members("MYLIB", "QTXTSRC");
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].name, "EMPTY");
  EXPECT_EQ(members[0].type, "");
  EXPECT_EQ(members[1].name, "HELLO");
  EXPECT_EQ(members[1].type, "TXT");
  EXPECT_EQ(members[1].text, "Greets the world");
  EXPECT_EQ(members[1].changed, kSeeded);
  EXPECT_EQ(memberStamp(members[1].changed), "20231114221320");

  auto hello = sources.member("MYLIB", "QTXTSRC", "HELLO");
  ASSERT_TRUE(hello);
  EXPECT_EQ(*hello->records, (std::vector<SourceRecord>{
                                record(150, 231001, ebcdic("First")),
                                record(250, 0, ebcdic("second, numbered after the first")),
                                record(350, 0, {}),
                                record(900, 0, ebcdic("a\\b\nc\rd") + hex("1a") + ebcdic("e\\q")),
                            }));
  EXPECT_TRUE(sources.member("MYLIB", "QTXTSRC", "EMPTY")->records->empty());
  EXPECT_FALSE(sources.member("MYLIB", "QTXTSRC", "NONE"));
  EXPECT_FALSE(sources.member("MYLIB", "NOFILE", "HELLO"));
}

TEST_F(SourceFilesTest, SettingsThatMakeNoSenseAreRefused) {
  for (const char* conf : {"rcdlen 12\n", "rcdlen 40000\n", "rcdlen many\n", "colour red\n"}) {
    write(file("source.conf"), conf);
    EXPECT_THROW(HostModel{dir_}, std::runtime_error) << conf;
  }
  fs::remove(dir_ / file("source.conf"));
  write(file("A.TXT"), "");
  write(file("a.clp"), "");
  EXPECT_THROW(HostModel{dir_}, std::runtime_error);  // member A twice
}

TEST(SourceMemberText, EveryRecordComesBackExactly) {
  Bytes all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<std::uint8_t>(b));
  const std::vector<SourceRecord> records{
      record(100, 240131, all), record(200, 0, {}),
      record(999999, 991231, hex("40 40 1a 40")),  // trailing blanks, a 0x1A
  };
  // 37 maps every byte to a character; 1252 leaves some without one (written \xHH).
  for (std::uint32_t ccsid : {37u, 1252u}) {
    const std::string text = writeMemberRecords(records, ccsid);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << ccsid;
    EXPECT_EQ(readMemberRecords(text, ccsid), records) << ccsid;
  }
}

TEST(SourceMemberText, AMemberFileIsWrittenAndReadAPieceAtATime) {
  // Enough records that lines cross the pieces in which the file is read and written.
  Bytes all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<std::uint8_t>(b));
  std::vector<SourceRecord> records;
  for (std::uint32_t i = 0; i < 8000; ++i)
    records.push_back(record(i % 9999 * 100, 240131, i % 3 == 0 ? Bytes{} : all));
  const fs::path file = merl::testing::freshTestDirectory("member-") / "BIG.TXT";
  for (std::uint32_t ccsid : {37u, 1252u}) {
    writeMemberFile(file, SourceRecords(records), ccsid, kSeeded);
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_GT(text.size(), std::size_t{2} << 20);
    EXPECT_EQ(text, writeMemberRecords(records, ccsid)) << ccsid;
    EXPECT_EQ(readMemberFile(file, ccsid), records) << ccsid;
    EXPECT_EQ(modifiedSeconds(file), kSeeded);
  }
  // The last line needs no line end.
  writeAtomically(file, "000100000000one\r\ntwo");
  EXPECT_EQ(readMemberFile(file, 37), (std::vector<SourceRecord>{record(100, 0, ebcdic("one")),
                                                                 record(200, 0, ebcdic("two"))}));
}

TEST(SourceRecords, HoldsRecordsOfEverySizeAcrossBlocks) {
  // Empty records, records that fill a block to its last byte, and one larger than a block.
  std::vector<SourceRecord> records;
  const std::size_t sizes[] = {0, 1, 80, 32766, 1 << 20, 0, (1 << 20) + 5, 3, 80, 0};
  for (std::size_t round = 0; round < 40; ++round) {
    for (std::size_t size : sizes) {
      Bytes data(size);
      for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + round);
      records.push_back(record(static_cast<std::uint32_t>(records.size()), 240131, data));
    }
  }
  const SourceRecords held(records);
  ASSERT_EQ(held.size(), records.size());
  EXPECT_EQ(held, records);
  EXPECT_EQ(held.copies(), records);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const SourceRecordView view = held.view(i);
    ASSERT_EQ(view.sequence, records[i].sequence);
    ASSERT_TRUE(std::ranges::equal(view.data, records[i].data)) << i;
  }
  std::vector<SourceRecord> changed = records;
  changed.back().data.push_back(0);
  EXPECT_FALSE(held == changed);
}

TEST(SourceMemberText, TheHostNumbersRecordsWithoutNumbers) {
  struct Case {
    std::uint32_t previous;
    std::uint32_t next;
  } cases[] = {{0, 100}, {150, 250}, {999899, 999999}, {999950, 999951}, {999999, 999999}};
  for (const auto& c : cases) EXPECT_EQ(followingSequence(c.previous), c.next) << c.previous;
}

TEST_F(SourceFilesTest, AChangeIsWrittenBackWithANewStamp) {
  write(file("HELLO.TXT"), "000100000000old\n");
  const SourceRecords fresh{record(100, 240131, hex("c1 40 40 0d 25 e0"))};
  std::int64_t first = 0;
  {
    HostModel model(dir_);
    SourceFiles& sources = model.sourceFiles();
    EXPECT_EQ(
        sources.putMember("MYLIB", "QTXTSRC", "HELLO", fresh, "20000101000000", kSeeded + 9).result,
        PutResult::kStale);
    MemberPut put =
        sources.putMember("MYLIB", "QTXTSRC", "HELLO", fresh, memberStamp(kSeeded), kSeeded - 100);
    ASSERT_EQ(put.result, PutResult::kStored);
    EXPECT_EQ(put.changed, kSeeded + 1);  // a clock behind the last change still moves on
    first = put.changed;
    // A missing member has no stamp to match; without a stamp it is created.
    EXPECT_EQ(sources.putMember("MYLIB", "QTXTSRC", "NEW", fresh, "x", kSeeded).result,
              PutResult::kStale);
    EXPECT_EQ(sources.putMember("MYLIB", "QTXTSRC", "NEW", {}, "", kSeeded).result,
              PutResult::kStored);
    EXPECT_EQ(sources.putMember("MYLIB", "NOFILE", "NEW", {}, "", kSeeded).result,
              PutResult::kNoFile);
  }
  HostModel again(dir_);
  auto hello = again.sourceFiles().member("MYLIB", "QTXTSRC", "HELLO");
  ASSERT_TRUE(hello);
  EXPECT_EQ(*hello->records, fresh);
  EXPECT_EQ(hello->info.changed, first);
  EXPECT_EQ(hello->info.type, "TXT");
  auto created = again.sourceFiles().member("MYLIB", "QTXTSRC", "NEW");
  ASSERT_TRUE(created);
  EXPECT_TRUE(created->records->empty());
  EXPECT_TRUE(fs::exists(dir_ / file("NEW")));
}

TEST_F(SourceFilesTest, AChangeThatCannotBeWrittenLeavesTheMember) {
  write(file("HELLO.TXT"), "000100000000old\n");
  fs::create_directories(dir_ / file("HELLO.TXT.tmp"));  // the temporary file cannot be made
  HostModel model(dir_);
  SourceFiles& sources = model.sourceFiles();
  EXPECT_ANY_THROW(sources.putMember("MYLIB", "QTXTSRC", "HELLO", {}, "", kSeeded + 5));
  auto hello = sources.member("MYLIB", "QTXTSRC", "HELLO");
  ASSERT_TRUE(hello);
  EXPECT_EQ(*hello->records, (std::vector<SourceRecord>{record(100, 0, ebcdic("old"))}));
  EXPECT_EQ(hello->info.changed, kSeeded);
}

}  // namespace
}  // namespace merl::hostsim
