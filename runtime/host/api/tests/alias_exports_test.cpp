#include "runtime/host/api/alias_exports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/base/merl_home.h"
#include "runtime/testing/error_log_file.h"
#include "runtime/testing/text_files.h"

namespace {

namespace fs = std::filesystem;
using wvcc::testing::errorLogCount;
using wvcc::testing::writeTextFile;

const char* const kAliases =
    "DEFINE_SERVER SERVER_ALIAS_NAME(SRV1) REMOTE_LOCATION_NAME(SYS1) NETWORK_PROTOCOL(*TCP)\n"
    "DEFINE_SERVER SERVER_ALIAS_NAME(SRV2) REMOTE_LOCATION_NAME(SYS2) NETWORK_PROTOCOL(*SNA)\n"
    "DEFINE_FILE FILE_ALIAS_NAME(F) REMOTE_FILE_NAME(LIB/F) SERVER_ALIAS_NAME(*CLIENT)\n"
    "DEFINE_DATAAREA DATAAREA_ALIAS_NAME(D) REMOTE_DATAAREA_NAME(LIB/D) SERVER_ALIAS_NAME(SRV2)\n"
    "DEFINE_USERSPACE USERSPACE_ALIAS_NAME(U) REMOTE_USERSPACE_NAME(LIB/U) "
    "SERVER_ALIAS_NAME(SRV2)\n"
    "DEFINE_PROGRAM PROGRAM_ALIAS_NAME(P) REMOTE_PROGRAM_NAME(*LIBL/KTXDSPCH) "
    "SERVER_ALIAS_NAME(SRV2)\n"
    "DEFINE_NLSS_TABLE SERVER_ALIAS_NAME(SRV2) TEXT(sort)\n";

const std::string kNameTooLong = "specified in the RST file is too long. If it is data area";
const std::string kTooLong = "specified in the RST file is too long.";

class AliasExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int files = 0;
    // A file of its own for every test: the process's alias manager holds what it has read.
    rst = (merl::merlHome() / ("aliases" + std::to_string(++files) + ".RST")).string();
    writeTextFile(rst, kAliases);
  }

  // WVCR_Get_Alias_Info into buffers of the given sizes, first filled with '#'.
  int info(const char* alias, int type, int nameLength = 32, int locationLength = 32) {
    name.assign(40, '#');
    location.assign(40, '#');
    return WVCR_Get_Alias_Info(alias, rst.c_str(), static_cast<WvcrAliasType>(type), name.data(),
                               nameLength, location.data(), locationLength);
  }
  std::string nameText() const { return name.c_str(); }
  std::string locationText() const { return location.c_str(); }
  bool untouched() const { return name == std::string(40, '#') && location == name; }

  std::string rst;
  std::string name;
  std::string location;
};

TEST_F(AliasExportsTest, EveryTypeResolvesItsAlias) {
  const struct {
    const char* alias;
    int type;
    const char* name;  // null: the name buffer is not used
    const char* location;
  } cases[] = {
      {"F", WVCR_ALIAS_FILE, "LIB/F", "*CLIENT"},
      {"ORDERS", WVCR_ALIAS_FILE, "ORDERS", "SYS1"},  // not in the file: the default server
      {"D", WVCR_ALIAS_DATA_AREA, "LIB/D", "SYS2"},
      {"U", WVCR_ALIAS_USER_SPACE, "LIB/U", "SYS2"},
      {"P", WVCR_ALIAS_PROGRAM, "*LIBL/KTXDSPCH", "SYS2"},
      {"SRV1", WVCR_ALIAS_SERVER, nullptr, "SYS1"},
      // The location of the server of the sort-table entry; the alias is not used.
      {nullptr, WVCR_ALIAS_NLSS_TABLE, nullptr, "SYS2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + (c.alias ? c.alias : ""));
    ASSERT_EQ(info(c.alias, c.type), 0);
    EXPECT_EQ(locationText(), c.location);
    if (c.name)
      EXPECT_EQ(nameText(), c.name);
    else
      EXPECT_EQ(name, std::string(40, '#'));
  }
  for (int type : {6, 255}) {
    EXPECT_EQ(info("F", type), 14) << type;
    EXPECT_TRUE(untouched());
  }
}

TEST_F(AliasExportsTest, ValuesThatDoNotFitReturn7AndCopyNothing) {
  const int nameLines = errorLogCount(kNameTooLong);
  const int lines = errorLogCount(kTooLong);
  const int locationLines = errorLogCount("'SYS2' " + kTooLong);
  // "LIB/D" and its zero need 6 bytes, "SYS2" and its zero 5.
  EXPECT_EQ(info("D", WVCR_ALIAS_DATA_AREA, 5, 5), 7);
  EXPECT_TRUE(untouched());
  EXPECT_EQ(errorLogCount("'LIB/D' " + kNameTooLong), nameLines + 1);

  EXPECT_EQ(info("D", WVCR_ALIAS_DATA_AREA, 6, 4), 7);
  EXPECT_TRUE(untouched());
  EXPECT_EQ(errorLogCount("'SYS2' " + kTooLong), locationLines + 1);

  // Neither fits: one line, the location's.
  EXPECT_EQ(info("D", WVCR_ALIAS_DATA_AREA, 1, 1), 7);
  EXPECT_EQ(errorLogCount("'SYS2' " + kTooLong), locationLines + 2);
  EXPECT_EQ(errorLogCount(kNameTooLong), nameLines + 1);

  EXPECT_EQ(info("D", WVCR_ALIAS_DATA_AREA, 6, 5), 0);
  EXPECT_EQ(nameText() + " " + locationText(), "LIB/D SYS2");

  // Types 4 and 5 return 7 without a line.
  EXPECT_EQ(info("SRV1", WVCR_ALIAS_SERVER, 32, 4), 7);
  EXPECT_EQ(info(nullptr, WVCR_ALIAS_NLSS_TABLE, 32, 4), 7);
  EXPECT_TRUE(untouched());
  EXPECT_EQ(errorLogCount(kTooLong), lines + 3);
}

TEST_F(AliasExportsTest, MissingBuffersAndLengthsBelowOneReturn7) {
  const int lines = errorLogCount(kTooLong);
  std::string buffer(8, '#');
  const struct {
    int type;
    char* name;
    int nameLength;
    char* location;
    int locationLength;
    int code;
  } cases[] = {
      {WVCR_ALIAS_FILE, nullptr, 8, buffer.data(), 8, 7},
      {WVCR_ALIAS_FILE, buffer.data(), 0, buffer.data(), 8, 7},
      {WVCR_ALIAS_PROGRAM, buffer.data(), -1, buffer.data(), 8, 7},
      {WVCR_ALIAS_FILE, buffer.data(), 8, nullptr, 8, 7},
      {WVCR_ALIAS_SERVER, nullptr, 0, buffer.data(), 0, 7},
      {WVCR_ALIAS_NLSS_TABLE, nullptr, 0, buffer.data(), -5, 7},
      // Types 4 and 5 fill the location only.
      {WVCR_ALIAS_SERVER, nullptr, 0, buffer.data(), 8, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WVCR_Get_Alias_Info("SRV1", rst.c_str(), static_cast<WvcrAliasType>(c.type), c.name,
                                  c.nameLength, c.location, c.locationLength),
              c.code)
        << c.type << " " << c.nameLength << " " << c.locationLength;
  }
  EXPECT_EQ(buffer.c_str(), std::string("SYS1"));
  EXPECT_EQ(errorLogCount(kTooLong), lines);
}

TEST_F(AliasExportsTest, LookUpFailuresBecomeTheirCodes) {
  const std::string missing = (merl::merlHome() / "missing.RST").string();
  const std::string noServer = (merl::merlHome() / "noserver.RST").string();
  writeTextFile(noServer,
                "DEFINE_FILE FILE_ALIAS_NAME(F) REMOTE_FILE_NAME(LIB/F) "
                "SERVER_ALIAS_NAME(SRV)\n");
  char name[32];
  char location[32];
  for (int type = WVCR_ALIAS_FILE; type <= WVCR_ALIAS_SERVER; ++type) {
    const auto t = static_cast<WvcrAliasType>(type);
    EXPECT_EQ(WVCR_Get_Alias_Info("X", missing.c_str(), t, name, 32, location, 32), 16) << type;
    EXPECT_EQ(WVCR_Get_Alias_Info("X", noServer.c_str(), t, name, 32, location, 32), 15) << type;
    EXPECT_EQ(WVCR_Get_Alias_Info("X", nullptr, t, name, 32, location, 32), 3) << type;
    EXPECT_EQ(WVCR_Get_Alias_Info(nullptr, noServer.c_str(), t, name, 32, location, 32), 3) << type;
  }
  EXPECT_EQ(
      WVCR_Get_Alias_Info(nullptr, missing.c_str(), WVCR_ALIAS_NLSS_TABLE, name, 32, location, 32),
      16);
  // A file without a sort-table entry gives an empty location.
  EXPECT_EQ(
      WVCR_Get_Alias_Info(nullptr, noServer.c_str(), WVCR_ALIAS_NLSS_TABLE, name, 32, location, 32),
      0);
  EXPECT_STREQ(location, "");
}

TEST_F(AliasExportsTest, LoadingReadsTheFileAgainWhenItHasChanged) {
  EXPECT_EQ(info("SRV1", WVCR_ALIAS_SERVER), 0);
  EXPECT_EQ(locationText(), "SYS1");
  writeTextFile(rst, "DEFINE_SERVER SERVER_ALIAS_NAME(SRV1) REMOTE_LOCATION_NAME(OTHERSYS)\n");
  EXPECT_EQ(info("SRV1", WVCR_ALIAS_SERVER), 0);
  EXPECT_EQ(locationText(), "SYS1") << "a held file is not read again by a look-up";
  EXPECT_EQ(WVCR_Load_RST_File(rst.c_str()), 0);
  EXPECT_EQ(info("SRV1", WVCR_ALIAS_SERVER), 0);
  EXPECT_EQ(locationText(), "OTHERSYS");

  EXPECT_EQ(WVCR_Load_RST_File((merl::merlHome() / "missing.RST").c_str()), 16);
  EXPECT_EQ(WVCR_Load_RST_File(nullptr), 3);
}

}  // namespace
