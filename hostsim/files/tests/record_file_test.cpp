// Database files kept in the data directory: what a host writes, a new host reads back.

#include "hostsim/files/record_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "hostsim/model/host_model.h"
#include "platform/base/merl_home.h"

namespace merl::hostsim {
namespace {

std::vector<std::uint8_t> rec(const std::string& text) {
  std::vector<std::uint8_t> r(text.begin(), text.end());
  r.resize(20, '.');
  return r;
}

TEST(RecordFiles, AreKeptInTheDataDirectoryWithCommittedChangesOnly) {
  const auto dir = merlHome() / "host";
  const RecordFile::JobId alice = 1, bob = 2;
  {
    HostModel model(dir);
    model.createLibrary("DDMLIB");
    auto file = model.createRecordFile("ddmlib", "keep", {20, KeyDefinition{0, 4, true}});
    std::uint32_t number = 0;
    EXPECT_EQ(file->append(rec("0002 b"), alice, false, number), RecordChange::kDone);
    EXPECT_EQ(file->append(rec("0001 a"), alice, false, number), RecordChange::kDone);
    EXPECT_EQ(number, 2u);
    EXPECT_EQ(file->append(rec("0001 again"), bob, false, number), RecordChange::kDuplicateKey);
    EXPECT_EQ(file->append(rec("0003 c"), bob, true, number),
              RecordChange::kDone);  // never committed
    EXPECT_EQ(file->erase(1, alice, false), RecordChange::kDone);
    EXPECT_EQ(file->putAt(5, rec("0005 e"), alice, false), RecordChange::kDone);
    EXPECT_THROW(model.createRecordFile("DDMLIB", "KEEP", {20, std::nullopt}),
                 std::invalid_argument);
    EXPECT_THROW(model.createRecordFile("NOLIB", "X", {20, std::nullopt}), std::invalid_argument);
    EXPECT_THROW(model.createRecordFile("DDMLIB", "BAD", {20, KeyDefinition{18, 4, false}}),
                 std::invalid_argument);
  }
  std::ifstream conf(dir / "libraries/DDMLIB/KEEP/file.conf");
  std::string text((std::istreambuf_iterator<char>(conf)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "record-length 20\nkey 0 4 unique\n");

  HostModel again(dir);
  auto file = again.recordFile("DDMLIB", "KEEP");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->format().key->length, 4);
  std::vector<std::uint32_t> numbers;
  for (auto r = file->step({}, true, bob); r; r = file->step(file->cursorAt(*r), true, bob)) {
    numbers.push_back(r->number);
  }
  EXPECT_EQ(numbers, (std::vector<std::uint32_t>{2, 5}));  // in key order; 1 deleted, 3 lost
  std::uint32_t number = 0;
  EXPECT_EQ(file->append(rec("0003 c"), bob, false, number), RecordChange::kDone);
  EXPECT_EQ(number, 6u);  // numbers once used stay used
}

TEST(RecordFiles, DamagedFilesStopTheHost) {
  const auto dir = merlHome() / "damaged";
  {
    HostModel model(dir);
    model.createLibrary("LIB");
    model.createRecordFile("LIB", "FILE", {20, std::nullopt});
  }
  std::ofstream(dir / "libraries/LIB/FILE/records", std::ios::binary) << "short";
  EXPECT_THROW(HostModel{dir}, std::runtime_error);
  std::ofstream(dir / "libraries/LIB/FILE/file.conf") << "record-length 0\n";
  EXPECT_THROW(HostModel{dir}, std::runtime_error);
}

}  // namespace
}  // namespace merl::hostsim
