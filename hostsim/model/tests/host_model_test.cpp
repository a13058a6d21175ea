#include "hostsim/model/host_model.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "platform/testing/test_directory.h"

namespace merl::hostsim {
namespace {

namespace fs = std::filesystem;

class HostModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = merl::testing::freshTestDirectory("host-");
    fs::create_directories(dir_ / "users");
    fs::create_directories(dir_ / "libraries" / "mylib");
  }
  void write(const fs::path& rel, const std::string& text) { std::ofstream(dir_ / rel) << text; }
  fs::path dir_;
};

TEST_F(HostModelTest, ReadsTheDataDirectory) {
  write("host.conf", "# the host\nccsid 273\r\nversion 0x00040100\n");
  write("users/alice",
        "password Secret\nexpired yes\nccsid 65535\ncurlib MYLIB\n"
        "liblist QGPL mylib\n");
  HostModel m(dir_);
  EXPECT_EQ(m.systemCcsid(), 273);
  EXPECT_EQ(m.version(), 0x00040100u);
  auto alice = m.user("Alice");
  ASSERT_TRUE(alice);
  EXPECT_EQ(alice->password, "SECRET");
  EXPECT_TRUE(alice->expired);
  EXPECT_EQ(alice->ccsid, 65535);
  EXPECT_EQ(alice->currentLibrary, "MYLIB");
  EXPECT_EQ(alice->libraryList, (std::vector<std::string>{"QGPL", "MYLIB"}));
  EXPECT_TRUE(m.libraryExists("MYLIB"));
  EXPECT_TRUE(m.libraryExists("QSYS"));  // system libraries exist in every host
  EXPECT_FALSE(m.user("BOB"));
}

TEST_F(HostModelTest, KeepsWhatClientsChange) {
  write("users/alice", "password SECRET\nexpired yes\n");
  {
    HostModel m(dir_);
    EXPECT_EQ(m.changePassword("ALICE", "wrong", "NEW1"), PasswordChange::kWrongPassword);
    EXPECT_EQ(m.changePassword("ALICE", "secret", "secret"), PasswordChange::kSameAsOld);
    EXPECT_EQ(m.changePassword("ALICE", "secret", "no good"), PasswordChange::kNewPasswordNotValid);
    EXPECT_EQ(m.changePassword("NOBODY", "x", "y"), PasswordChange::kUnknownUser);
    EXPECT_EQ(m.changePassword("ALICE", "secret", "new1"), PasswordChange::kChanged);
    EXPECT_TRUE(m.createLibrary("NEWLIB"));
    EXPECT_FALSE(m.createLibrary("NEWLIB"));
  }
  HostModel again(dir_);
  EXPECT_EQ(again.user("ALICE")->password, "NEW1");
  EXPECT_FALSE(again.user("ALICE")->expired);
  EXPECT_TRUE(again.libraryExists("NEWLIB"));
}

TEST_F(HostModelTest, RefusesFilesThatMakeNoSense) {
  for (const char* conf : {"ccsid lots\n", "colour blue\n", "ccsid 70000\n", "ccsid 1208\n"}) {
    write("host.conf", conf);
    EXPECT_THROW(HostModel m(dir_), std::runtime_error) << conf;
  }
  fs::remove(dir_ / "host.conf");
  write("users/alice", "passwort x\n");
  EXPECT_THROW(HostModel m(dir_), std::runtime_error);
}

TEST(HostName, FollowsTheHostsRules) {
  for (const char* good : {"A", "QSYS", "$LIB", "#X_1", "@ABCDEFGHI"}) {
    EXPECT_TRUE(isValidHostName(good)) << good;
  }
  for (const char* bad : {"", "1LIB", "ABCDEFGHIJK", "MY LIB", "lib", "A-B"}) {
    EXPECT_FALSE(isValidHostName(bad)) << bad;
  }
}

}  // namespace
}  // namespace merl::hostsim
