// WhichServer over the host-API library's lists of the configured TCP/IP and APPC servers.

#include <gtest/gtest.h>

#include <string>

#include "platform/base/merl_home.h"
#include "request/ktxcreq.h"
#include "runtime/testing/text_files.h"

namespace {

using wvcc::testing::writeTextFile;

TEST(WhichServer, NamesTheListThatHoldsTheServer) {
  // Enough servers before "LATE" that it lies beyond the 2000-byte list buffer.
  std::string table = "TSYS1\nTSYS2   the second\n";
  for (int i = 0; i < 300; ++i) table += "FILL" + std::to_string(1000 + i) + "\n";
  table += "LATE\n";
  writeTextFile(merl::nvkcomDir() / "GWQCTCP.TBL", table);
  writeTextFile(merl::merlHome() / "appc_systems", "PLU1\nTSYS1\n");
  const struct {
    const char* name;
    const char* kind;
  } cases[] = {
      {"TSYS2", "*TCP"},  {"TSYS2/SUFFIX", "*TCP"}, {"TSYS1", "*TCP"},  {"PLU1", "*SNA"},
      {"PLU1/x/y", "*SNA"}, {"tsys1", "*MERL"},     {"TSYS", "*MERL"},  {"", "*MERL"},
      {"/TSYS1", "*MERL"},  {"LATE", "*MERL"},      {"FILL1000", "*TCP"},
  };
  for (const auto& c : cases) EXPECT_EQ(WhichServer(c.name), c.kind) << c.name;
}

}  // namespace
