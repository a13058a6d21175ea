#include "runtime/host/definitions/keyword_file_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/base/merl_home.h"
#include "runtime/host/definitions/definition_file_save.h"
#include "runtime/testing/error_log_file.h"
#include "runtime/testing/text_files.h"

namespace {

namespace fs = std::filesystem;
using wvcc::KeywordFileWriter;
using wvcc::testing::textFileContent;

// Recognises a field by the keyword it contains, in this order, as the logon file's reader does.
std::string_view containsRecognizer(std::string_view field) {
  for (std::string_view keyword : {"NAME", "TEXT"})
    if (field.find(keyword) != std::string_view::npos) return keyword;
  return {};
}

TEST(KeywordFileWriter, LayoutOfEntries) {
  KeywordFileWriter writer(containsRecognizer);
  writer.beginEntry("DEFINE_SERVER");
  writer.field("NAME", "SRV1");
  writer.field("TEXT", "");
  writer.endEntry();
  writer.beginEntry("DEFINE_USER");
  writer.field("NAME", "x y");
  writer.endEntry();
  EXPECT_EQ(writer.text(),
            "DEFINE_SERVER  NAME(SRV1)\n"
            "               TEXT()\n"
            "\n"
            "DEFINE_USER  NAME(x y)\n"
            "\n");
}

TEST(KeywordFileWriter, ValuesThatWouldNotReadBackAreWrittenEmpty) {
  struct Case {
    std::string value;
    std::string written;
    bool logged;
  };
  const Case cases[] = {
      {"plain", "TEXT(plain)", false},
      {"two\nlines\r\n", "TEXT(two lines  )", false},
      {"  runs   of blanks ", "TEXT(  runs   of blanks )", false},
      {"a (b) c", "TEXT(a (b) c)", false},
      {"a)(b", "TEXT(a)(b)", false},
      {"a(b", "TEXT()", true},
      {"a) (b", "TEXT()", true},
      {"see http://host", "TEXT()", true},
      {"x DEFINE_FILE y", "TEXT()", true},
      {"the NAME", "TEXT()", true},  // the reader would take it for the NAME field
  };
  for (const Case& c : cases) {
    KeywordFileWriter writer(containsRecognizer);
    writer.beginEntry("DEFINE_USER");
    const int before = wvcc::testing::messageLogCount(231, "TEXT", "DEFINE_USER");
    writer.field("TEXT", c.value);
    EXPECT_EQ(writer.text(), "DEFINE_USER  " + c.written + "\n") << c.value;
    EXPECT_EQ(wvcc::testing::messageLogCount(231, "TEXT", "DEFINE_USER"),
              before + (c.logged ? 1 : 0))
        << c.value;
  }
}

TEST(DefinitionFileSave, ReplacesTheFileWithTheGivenMode) {
  const fs::path dir = merl::merlHome() / "replace";  // of its own: other tests use the home
  fs::create_directories(dir);
  const fs::path path = dir / "replaced.txt";
  std::ofstream(path) << "old";
  ::chmod(path.c_str(), 0644);
  const wvcc::FileStamp before = wvcc::FileStamp::of(path);
  ASSERT_EQ(wvcc::replaceFileAtomically(path, "new", 0600), "");
  EXPECT_EQ(textFileContent(path), "new");
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_NE(wvcc::FileStamp::of(path), before) << "same size, maybe the same second";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
      << "no temporary file is left";
}

TEST(DefinitionFileSave, ALinkStaysAndTheFileItLeadsToIsReplaced) {
  const fs::path dir = merl::merlHome() / "linked";
  fs::create_directories(dir / "shared");
  const fs::path target = dir / "shared" / "orders.rst";
  std::ofstream(target) << "old";
  const fs::path link = dir / "ORDERS.RST";
  fs::create_symlink("shared/orders.rst", link);
  ASSERT_EQ(wvcc::replaceExistingFile(link, "new"), "");
  EXPECT_TRUE(fs::is_symlink(link)) << "the link was replaced by a file of its own";
  EXPECT_EQ(textFileContent(target), "new");
  ASSERT_EQ(wvcc::replaceFileAtomically(link, "newer", 0600), "");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(textFileContent(target), "newer");
}

TEST(DefinitionFileSave, AFailureLeavesWhatWasThereAndSaysWhy) {
  // A directory in the file's place cannot be replaced by a file, even by root.
  const fs::path target = merl::merlHome() / "in-the-way";
  fs::create_directories(target / "inside");
  const std::string error = wvcc::replaceFileAtomically(target, "new", 0600);
  EXPECT_NE(error.find("in-the-way"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  for (const auto& entry : fs::directory_iterator(merl::merlHome()))
    EXPECT_EQ(entry.path().filename().string().find(".in-the-way"), std::string::npos)
        << "temporary file left: " << entry.path();
}

}  // namespace
