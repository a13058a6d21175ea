#include "runtime/host/definitions/entry_file_servers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/base/merl_home.h"
#include "platform/testing/without_file_override.h"
#include "runtime/testing/error_log_file.h"
#include "runtime/testing/text_files.h"

namespace {

namespace fs = std::filesystem;
using wvcc::testing::errorLogLines;
using wvcc::testing::messageLogCount;

class FileEntries : public EntryFileServers {
 public:
  explicit FileEntries(std::string path) : path_(std::move(path)) {}
  std::string locateInputFile() override { return path_; }

 private:
  std::string path_;
};

fs::path writeFile(const std::string& name, const std::string& content) {
  fs::path path = merl::merlHome() / name;
  wvcc::testing::writeTextFile(path, content);
  return path;
}

// Everything the reading operations hand back, one line per entry keyword and per field:
// "E <entry>" and "F <field> = <value>".
std::string readAll(EntryFileServers& entries) {
  std::string out;
  for (std::string entry = entries.getNextEntryKeyword(); entry != "0";
       entry = entries.getNextEntryKeyword()) {
    out += "E " + entry + "\n";
    for (std::string field = entries.getNextValueField(); field != "0";
         field = entries.getNextValueField())
      out += "F " + field + " = " + entries.getNextValue(field) + "\n";
  }
  return out;
}

std::string readFileContent(const std::string& content) {
  FileEntries entries(writeFile("defs.txt", content).string());
  EXPECT_EQ(entries.loadInputFile(), 1);
  return readAll(entries);
}

struct Case {
  const char* name;
  std::string content;
  std::string expected;
};

TEST(EntryFileServers, TableOfFiles) {
  const std::string serverSrv1 =
      "E DEFINE_SERVER\n"
      "F SERVER_ALIAS_NAME(SRV1) = SRV1\n"
      "F REMOTE_LOCATION_NAME(SYS1) = SYS1\n";
  const Case cases[] = {
      {"empty file", "", ""},
      {"comments only", "// one\n   // two\n//\n", ""},
      {"one line with a comment behind it",
       "DEFINE_SERVER SERVER_ALIAS_NAME(SRV1) REMOTE_LOCATION_NAME(SYS1) // the host\n",
       serverSrv1},
      {"the same entry over three lines",
       "DEFINE_SERVER\n  SERVER_ALIAS_NAME(SRV1)\n  REMOTE_LOCATION_NAME(SYS1)", serverSrv1},
      {"CRLF line ends and tabs",
       "DEFINE_SERVER\tSERVER_ALIAS_NAME(SRV1)\r\n\t\tREMOTE_LOCATION_NAME(SYS1)\r\n", serverSrv1},
      {"runs of blanks inside a value become one", "DEFINE_USER TEXT(  two    words  )",
       "E DEFINE_USER\nF TEXT( two words ) = two words\n"},
      {"keyword, blank, then the value", "DEFINE_USER TEXT (x)", "E DEFINE_USER\nF TEXT (x) = x\n"},
      {"a value spread over lines", "DEFINE_USER TEXT(a\nb\n)",
       "E DEFINE_USER\nF TEXT(a b ) = a b\n"},
      {"balanced inner parentheses", "DEFINE_USER TEXT(a (b) c) LOCK_LEVEL(*CHG)",
       "E DEFINE_USER\nF TEXT(a (b) c) = a (b) c\nF LOCK_LEVEL(*CHG) = *CHG\n"},
      {"first ( and last ) decide the value", "DEFINE_USER X(a)(b)",
       "E DEFINE_USER\nF X(a)(b) = a)(b\n"},
      {"empty parentheses", "DEFINE_USER TEXT() A(1)", "E DEFINE_USER\nF TEXT() = \nF A(1) = 1\n"},
      {"a field without parentheses runs into the next entry", "DEFINE_USER TEXT DEFINE_FILE A(1)",
       "E DEFINE_USER\nE DEFINE_FILE\nF A(1) = 1\n"},
      {"\"//\" in a value cuts the rest of its line",
       "DEFINE_USER TEXT(http://host) A(1)\nB(2)\nDEFINE_FILE C(3)",
       "E DEFINE_USER\nE DEFINE_FILE\nF C(3) = 3\n"},
      {"stray words join the next entry keyword", "junk more DEFINE_FILE A(1)",
       "E junk more DEFINE_FILE\nF A(1) = 1\n"},
      {"stray words at the end are dropped", "DEFINE_FILE A(1) trailing words",
       "E DEFINE_FILE\nF A(1) = 1\n"},
      {"the keyword test is a substring test", "xDEFINE_USERSPACEy A(1) DEFINE_NLSS_TABLE",
       "E xDEFINE_USERSPACEy\nF A(1) = 1\nE DEFINE_NLSS_TABLE\n"},
      {"several entries on one line", "DEFINE_USER A(1) DEFINE_USER B(2)",
       "E DEFINE_USER\nF A(1) = 1\nE DEFINE_USER\nF B(2) = 2\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(readFileContent(c.content), c.expected) << c.name;
}

TEST(EntryFileServers, ValuesOfFieldsAsGiven) {
  FileEntries entries("0");
  const std::pair<std::string, std::string> cases[] = {
      {"A( x )", "x"},      {"A()", ""},     {"A(  )", ""}, {"A", ""},
      {"A)(", ""},          {"abc)", "abc"},  // no "(": the text before the last ")"
      {"A(a(b)c)", "a(b)c"}};
  for (const auto& [field, value] : cases) EXPECT_EQ(entries.getNextValue(field), value) << field;
}

TEST(EntryFileServers, LongLinesAreReadWhole) {
  const std::string longValue(5000, 'x');
  const std::string content = "DEFINE_USER TEXT(" + longValue + ") A(1)\nDEFINE_FILE B(2)\n";
  EXPECT_EQ(readFileContent(content), "E DEFINE_USER\nF TEXT(" + longValue + ") = " + longValue +
                                          "\nF A(1) = 1\nE DEFINE_FILE\nF B(2) = 2\n");
}

// One unclosed "(" or a long run of words before a keyword: every word is looked at once.
TEST(EntryFileServers, LargeFilesAreReadInLinearTime) {
  std::string words, joined;
  for (int i = 0; i < 200000; ++i) {
    words += "w" + std::to_string(i % 10) + (i % 8 ? " " : "\n");
    joined += "w" + std::to_string(i % 10) + " ";
  }
  const Case cases[] = {
      {"a value never closed", "DEFINE_USER TEXT(" + words, "E DEFINE_USER\n"},
      {"a value never closed before the next entry",
       "DEFINE_USER TEXT(" + words + "DEFINE_FILE B(2)",
       "E DEFINE_USER\nE DEFINE_FILE\nF B(2) = 2\n"},
      {"words before the first keyword", words + "DEFINE_FILE B(2)",
       "E " + joined + "DEFINE_FILE\nF B(2) = 2\n"},
  };
  // The processor time of this thread, so that a busy machine does not count.
  auto cpuTime = [] {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  };
  for (const Case& c : cases) {
    const auto start = cpuTime();
    EXPECT_EQ(readFileContent(c.content), c.expected) << c.name;
    EXPECT_LT(cpuTime() - start, std::chrono::seconds(1)) << c.name;
  }
}

TEST(EntryFileServers, LoadResultsAndMessages) {
  {
    FileEntries none("0");
    const int before193 = messageLogCount(193);
    EXPECT_EQ(none.loadInputFile(), 1);
    EXPECT_EQ(messageLogCount(193), before193 + 1);
  }
  {
    const auto linesBefore = errorLogLines().size();
    FileEntries missing((merl::merlHome() / "no-such-file").string());
    EXPECT_EQ(missing.loadInputFile(), 1);
    EXPECT_EQ(missing.getNextEntryKeyword(), "0");
    EXPECT_EQ(errorLogLines().size(), linesBefore) << "a missing file is not logged";
    EXPECT_FALSE(missing.lastLoadIncomplete());
  }
  {
    // A directory opens but cannot be read: a read error before the end of the file.
    fs::create_directories(merl::merlHome() / "a-directory");
    const std::string path = (merl::merlHome() / "a-directory").string();
    FileEntries directory(path);
    EXPECT_EQ(directory.loadInputFile(), 0);
    EXPECT_EQ(messageLogCount(106, path.c_str()), 1);
    EXPECT_TRUE(directory.lastLoadIncomplete());
  }
  {
    const merl::testing::WithoutFileOverride obeyPermissions;
    ASSERT_TRUE(obeyPermissions.holds());
    fs::path locked = writeFile("locked.txt", "DEFINE_USER A(1)");
    ::chmod(locked.c_str(), 0);
    FileEntries entries(locked.string());
    EXPECT_EQ(entries.loadInputFile(), 1);
    EXPECT_EQ(entries.getNextEntryKeyword(), "0");
    EXPECT_EQ(messageLogCount(103, locked.c_str()), 1);
    EXPECT_TRUE(entries.lastLoadIncomplete());
  }
}

TEST(EntryFileServers, AFailedOpenKeepsTheWordsOfTheLastRead) {
  fs::path path = writeFile("kept.txt", "DEFINE_USER A(1)");
  FileEntries entries(path.string());
  ASSERT_EQ(entries.loadInputFile(), 1);
  fs::remove(path);
  EXPECT_EQ(entries.loadInputFile(), 1);
  EXPECT_EQ(readAll(entries), "E DEFINE_USER\nF A(1) = 1\n");
}

TEST(EntryFileServers, CopiesAreUnpositionedUntilTheirNextLoad) {
  FileEntries original(writeFile("copy.txt", "DEFINE_USER A(1)").string());
  ASSERT_EQ(original.loadInputFile(), 1);
  FileEntries copy(original);
  EXPECT_EQ(copy.getNextEntryKeyword(), "0");
  FileEntries assigned("0");
  assigned = original;
  EXPECT_EQ(assigned.getNextValueField(), "0");
  EXPECT_EQ(readAll(original), "E DEFINE_USER\nF A(1) = 1\n") << "the original reads on";
  ASSERT_EQ(copy.loadInputFile(), 1);
  EXPECT_EQ(readAll(copy), "E DEFINE_USER\nF A(1) = 1\n");
}

}  // namespace
