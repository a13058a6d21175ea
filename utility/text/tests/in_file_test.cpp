// The text file reader through the shared library, on real files.

#include "utility/text/in_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/merl_home.h"

namespace {

enum Option { kDefaults = 0, kNoStrip = 1, kSkipSlashes = 2, kKeepBlankLines = 4 };

std::filesystem::path writeFile(const std::string& name, const std::string& bytes) {
  const auto path = merl::merlHome() / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

struct Lines {
  std::vector<std::string> lines;  // "text@number" for each line delivered
  int finalLineNumber = 0;
};

// Reads as callers do: a line counts while the stream stays good.
Lines readAll(InFile& file) {
  Lines result;
  while (true) {
    const std::string line = file.lineRead();
    if (!file.good()) {
      EXPECT_EQ(line, "");
      break;
    }
    EXPECT_EQ(file.inpLine(), line);
    result.lines.push_back(line + "@" + std::to_string(file.getLineNumber()));
  }
  result.finalLineNumber = file.getLineNumber();
  return result;
}

TEST(InFile, LinesAsTheOptionsKeepThem) {
  struct Case {
    const char* what;
    std::string bytes;
    int options;
    std::vector<std::string> lines;
    int finalLineNumber;
  };
  const std::vector<Case> cases = {
      {"defaults", "\n   \n  ABC  \n\tDEF", kDefaults, {"ABC@3", "DEF@4"}, 4},
      {"last line without a line end", "A\nB", kDefaults, {"A@1", "B@2"}, 2},
      {"CR LF line ends", "A\r\n\r\n B \r\n", kDefaults, {"A@1", "B@3"}, 3},
      {"blank lines kept", "A\r\n\r\n B \r\n", kKeepBlankLines, {"A@1", "@2", "B@3"}, 3},
      {"blanks kept", "   \n  X \n", kNoStrip, {"  X @2"}, 2},
      {"comment lines", "  // x\n//word\nword // x\n", kSkipSlashes, {"word // x@3"}, 3},
      {"comment lines kept by default", "//word\n", kDefaults, {"//word@1"}, 1},
      {"empty file", "", kDefaults, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InFile file(writeFile("in.txt", c.bytes).string());
    ASSERT_TRUE(file.good());
    if (c.options & kNoStrip) file.setNoStripBlanks();
    if (c.options & kSkipSlashes) file.setSkipDoubleSlashLines();
    if (c.options & kKeepBlankLines) file.setNoSkipBlankLines();
    const Lines read = readAll(file);
    EXPECT_EQ(read.lines, c.lines);
    EXPECT_EQ(read.finalLineNumber, c.finalLineNumber);
  }
}

TEST(InFile, OpenAgainRereadsFromTheStart) {
  const auto path = writeFile("again.txt", "one\ntwo\n");
  InFile file;
  file.setFileName(path.string());
  EXPECT_EQ(file.getFileName(), path.string());
  ASSERT_EQ(file.open(""), 1);
  EXPECT_EQ(readAll(file).lines.size(), 2u);
  ASSERT_EQ(file.open(""), 1);
  EXPECT_EQ(file.getLineNumber(), 0);
  EXPECT_EQ(file.lineRead(), "one");
  EXPECT_EQ(file.getLineNumber(), 1);
}

TEST(InFile, AMissingFileDeliversNothing) {
  InFile file;
  EXPECT_EQ(file.open((merl::merlHome() / "absent.txt").string()), 0);
  EXPECT_EQ(file.lineRead(), "");
  EXPECT_FALSE(file.good());
  EXPECT_EQ(file.getLineNumber(), 0);
}

}  // namespace
