#include "platform/net/hosts_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/base/merl_home.h"

namespace {

TEST(HostsFile, LinesNameAnAddressAndAnOptionalOffset) {
  std::filesystem::create_directories(merl::merlHome());
  std::ofstream(merl::merlHome() / "hosts") << "# test systems\r\n"
                                               "SYS1 127.0.0.1 +100\r\n"
                                               "sys2\t::1\t-400 # behind\n"
                                               "SYS3 localhost\n"
                                               "SYS4 127.0.0.2 lots\n"
                                               "SYS4 127.0.0.3 7\n"
                                               "SYS5\n"
                                               "SYS1 10.0.0.1 1\n";
  struct Case {
    const char* name;
    bool found;
    const char* address;
    long offset;
  };
  const Case cases[] = {
      {"SYS1", true, "127.0.0.1", 100},  // the first line wins
      {"Sys2", true, "::1", -400},
      {"SYS3", true, "localhost", 0},
      {"SYS4", true, "127.0.0.3", 7},  // a line with a bad offset is skipped
      {"SYS5", false, "", 0},
      {"SYS", false, "", 0},
      {"", false, "", 0},
  };
  for (const Case& c : cases) {
    const auto entry = merl::net::lookUpHostsFile(c.name);
    ASSERT_EQ(entry.has_value(), c.found) << c.name;
    if (!entry) continue;
    EXPECT_EQ(entry->address, c.address) << c.name;
    EXPECT_EQ(entry->portOffset, c.offset) << c.name;
  }
}

}  // namespace
