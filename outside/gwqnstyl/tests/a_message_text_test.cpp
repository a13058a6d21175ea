#include "outside/gwqnstyl/a_message_text.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/base/merl_home.h"

namespace {

namespace fs = std::filesystem;

// Writes a catalogue under a name of its own and puts its directory on MERL_LIBPATH.
void writeCatalogue(const std::string& name, const std::string& contents) {
  const fs::path dir = merl::merlHome() / "catalogues";
  fs::create_directories(dir);
  std::ofstream(dir / name) << contents;
  setenv("MERL_LIBPATH", dir.c_str(), 1);
}

TEST(AMessageText, InsertsStandForTheirMarkers) {
  writeCatalogue("T1.MSG", "# comment\n7 Lib %2 has %1, not %3.\r\n8 No inserts.\n");
  EXPECT_EQ(AMessageText(7, "T1.MSG", "A", "B").text(), "Lib B has A, not .");
  EXPECT_EQ(AMessageText(8, "T1.MSG", "ignored").text(), "No inserts.");
}

TEST(AMessageText, MissingNumberOrFileGivesAGenericTextWithTheInserts) {
  writeCatalogue("T2.MSG", "1 one\n");
  EXPECT_EQ(AMessageText(99, "T2.MSG", "x", nullptr, "z").text(), "T2.MSG message 99: x, z");
  EXPECT_EQ(AMessageText(5, "NOFILE.MSG").text(), "NOFILE.MSG message 5");
}

TEST(AMessageText, DamagedLinesAreSkippedAndTheRestIsRead) {
  writeCatalogue("T3.MSG",
                 "123456789012345678901234567890 a number too large\n"
                 "12\n"
                 "-4 negative\n"
                 "x5 no number\n"
                 "6\tno blank\n"
                 "9 kept %1\n");
  EXPECT_EQ(AMessageText(9, "T3.MSG", "here").text(), "kept here");
  EXPECT_EQ(AMessageText(12, "T3.MSG").text(), "T3.MSG message 12");
  EXPECT_EQ(AMessageText(6, "T3.MSG").text(), "T3.MSG message 6");
}

TEST(AMessageText, RunTimeCatalogueHasEveryMessageTheLibraryUses) {
  unsetenv("MERL_LIBPATH");
  const unsigned long numbers[] = {102, 103, 104, 105, 106, 107, 108, 110, 111, 112, 114, 115, 118,
                                   119, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132,
                                   137, 138, 145, 170, 171, 172, 174, 175, 176, 177, 178, 179, 180,
                                   181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 193, 194, 195,
                                   196, 200, 202, 204, 205, 206, 207, 209, 501, 502};
  for (unsigned long number : numbers) {
    const std::string text = AMessageText(number, "GWQCWVCC.MSG").text();
    EXPECT_EQ(text.find("GWQCWVCC.MSG message"), std::string::npos) << number;
    EXPECT_FALSE(text.empty()) << number;
  }
}

}  // namespace
