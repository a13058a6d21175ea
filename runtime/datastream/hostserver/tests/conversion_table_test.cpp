#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/base/merl_home.h"
#include "runtime/datastream/hostserver/central_server_streams.h"
#include "runtime/datastream/hostserver/conversion_table_file.h"
#include "runtime/datastream/hostserver/tests/stream_bytes.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/testing/error_log_file.h"

namespace fs = std::filesystem;

namespace {

using namespace hostserver_test;

TEST(ConversionTableFile, NamesAreTheCcsidsInHexadecimal) {
  struct Case {
    U4 source, target;
    const char* name;
  };
  const Case cases[] = {{37, 500, "002501F4.tbl"},
                        {1252, 37, "04E40025.tbl"},
                        {0, 0xFFFF, "0000FFFF.tbl"},
                        {0x10000, 0x12345, "010000012345.tbl"}};
  for (const Case& c : cases)
    EXPECT_EQ(hostserver::conversionTableFileName(c.source, c.target), c.name);
}

// A run-time data directory of the test's own (LMRGDIR) with or without its ZR6TBL directory.
class ConversionTableReply : public ::testing::Test {
 protected:
  void SetUp() override {
    runTime_ = merl::merlHome() / "Run-Time Data";
    fs::create_directories(runTime_);
    setenv("LMRGDIR", runTime_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("LMRGDIR");
    fs::remove_all(runTime_);
  }

  fs::path tables() {
    fs::create_directories(runTime_ / "ZR6TBL");
    return runTime_ / "ZR6TBL";
  }

  // A reply whose table item holds `table`, with the item length given or right.
  static Bytes tableReply(const Bytes& table, std::optional<U4> itemLength = std::nullopt) {
    Bytes body(8, 0);  // bytes 20 to 27
    appendU4(body, itemLength.value_or(static_cast<U4>(6 + table.size())));
    appendU2(body, 0x0004);
    body.insert(body.end(), table.begin(), table.end());
    return record(0x8201, body);
  }

  static void decompose(const Bytes& wire, U4 source = 37, U4 target = 500) {
    HlRetConvTableReply reply(source, target);
    U4 pos = 0;
    reply.decompose(wire, pos);
  }

  fs::path runTime_;
};

Bytes fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(ConversionTableReply, WritesLengthAndCodePointLittleEndianThenTheTable) {
  const fs::path dir = tables();
  decompose(tableReply({0x10, 0x20, 0x30, 0x40}));
  EXPECT_EQ(fileBytes(dir / "002501F4.tbl"),
            (Bytes{10, 0, 0, 0, 0x04, 0x00, 0x10, 0x20, 0x30, 0x40}));
  // A second download replaces the file as a whole.
  decompose(tableReply({0x55}));
  EXPECT_EQ(fileBytes(dir / "002501F4.tbl"), (Bytes{7, 0, 0, 0, 0x04, 0x00, 0x55}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(ConversionTableReply, ItemLengthsOutsideTheRecordAreRefused) {
  const fs::path dir = tables();
  for (U4 itemLength : {0u, 5u, 11u, 0xFFFFFFFFu}) {
    EXPECT_THROW(decompose(tableReply({1, 2, 3, 4}, itemLength)), WvccCommException) << itemLength;
  }
  EXPECT_THROW(decompose(record(0x8201, Bytes(10, 0))), WvccCommException);
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(ConversionTableReply, AFileThatCannotBeWrittenIs207AndLeavesNothingBehind) {
  const fs::path dir = tables();
  fs::create_directory(dir / "002501F4.tbl");  // the name is taken by a directory
  try {
    decompose(tableReply({1, 2, 3}));
    ADD_FAILURE() << "no error";
  } catch (const WvccCommException& e) {
    EXPECT_EQ(e.errorId(), 207u);
    ASSERT_FALSE(e.locations().empty());
    EXPECT_EQ(e.locations()[0].fileName, "HLCONVRY");
    EXPECT_EQ(e.locations()[0].lineNumber, 246u);
  }
  EXPECT_EQ(wvcc::testing::errorLogCount((dir / "002501F4.tbl").string()), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::is_empty(dir / "002501F4.tbl"));
}

TEST_F(ConversionTableReply, ADirectoryThatTakesNoFilesIs207) {
  // No file can be made in /proc/self, whoever runs the test (permissions would not stop root).
  fs::create_directory_symlink("/proc/self", runTime_ / "ZR6TBL");
  const std::string path = (runTime_ / "ZR6TBL" / "002501F4.tbl").string();
  try {
    decompose(tableReply({1, 2, 3}));
    ADD_FAILURE() << "no error";
  } catch (const WvccCommException& e) {
    EXPECT_EQ(e.errorId(), 207u);
    EXPECT_NE(e.text().find(path), std::string::npos) << e.text();
  }
  EXPECT_EQ(wvcc::testing::errorLogCount(path), 1);
}

TEST_F(ConversionTableReply, WithoutItsDirectoryAnExistingTableOnThePathIsReplaced) {
  const fs::path elsewhere = merl::merlHome() / "tables elsewhere";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "04E40025.tbl") << "old";
  const std::string oldPath = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", (elsewhere.string() + ":" + oldPath).c_str(), 1);
  EXPECT_EQ(hostserver::conversionTablePath(1252, 37), elsewhere / "04E40025.tbl");
  decompose(tableReply({9}), 1252, 37);
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(fileBytes(elsewhere / "04E40025.tbl"), (Bytes{7, 0, 0, 0, 4, 0, 9}));
  EXPECT_FALSE(fs::exists(runTime_ / "ZR6TBL")) << "no directory is created";
}

}  // namespace
