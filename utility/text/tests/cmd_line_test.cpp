// Command-line parsing through the shared library.

#include "utility/text/cmd_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The options an editor command registers, and some of every other kind.
struct Options {
  CmdLineOption srcType{"SRCTYPE", "ST", CmdLineOption::kValueRequired, 10};
  CmdLineOption desc{"DESC", "D", CmdLineOption::kValueRequired | CmdLineOption::kMoreValues, 50};
  CmdLineOption seqNum{"SEQNUM", "N", CmdLineOption::kYesNoDefaultYes, 0};
  CmdLineOption noFileList{"NOFILELIST", "NFL", CmdLineOption::kSwitch, 0};
  CmdLineOption lib{"LIB", "L", CmdLineOption::kAttachedValue | CmdLineOption::kValueRequired, 0};
  CmdLineOption count{"COUNT", "C", CmdLineOption::kDigitsOnly, 0};
  CmdLineOption keep{"KEEP", "K", CmdLineOption::kYesNoDefaultNo | CmdLineOption::kMoreValues, 0};
  CmdLineOption member{"MBR", "", CmdLineOption::kAlphanumericOnly, 0};
  std::vector<CmdLineOption*> all() {
    return {&srcType, &desc, &seqNum, &noFileList, &lib, &count, &keep, &member};
  }
};

// What a parse found: each specified option with its values, the files, the invalid words.
std::string parsed(const std::string& text, int keepQuotes = 0) {
  Options options;
  CmdLine line(text, keepQuotes);
  for (CmdLineOption* option : options.all()) line.registerOption(option);
  const int rc = line.parse();
  EXPECT_EQ(rc, line.hasInvalidOptions());
  const char* names[] = {"SRCTYPE", "DESC", "SEQNUM", "NOFILELIST", "LIB", "COUNT", "KEEP", "MBR"};
  std::string result;
  int index = 0;
  for (CmdLineOption* option : options.all()) {
    const char* name = names[index++];
    if (!option->isSpecified()) continue;
    result += std::string(name) + "(";
    for (int n = 1; n <= option->numberOfParms(); ++n)
      result += (n > 1 ? "," : "") + option->parm(n);
    result += ") ";
  }
  result += "files:";
  for (int n = 1; n <= line.numberOfFiles(); ++n) result += " [" + line.file(n) + "]";
  if (line.hasInvalidOptions()) result += " invalid: " + line.invalidOptions();
  return result;
}

TEST(CmdLine, OptionsValuesAndFiles) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"/ST RPGLE MYFILE", "SRCTYPE(RPGLE) files: [MYFILE]"},
      {"/st rpgle", "SRCTYPE(rpgle) files:"},  // names compare upper-cased, values keep case
      {"-SrcType CLLE a b", "SRCTYPE(CLLE) files: [a] [b]"},
      // A required value missing: not given, and the next option is its own.
      {"/SRCTYPE /N", "SEQNUM(Y) files:"},
      {"/ST", "files:"},
      {"/DESC \"two  words\"", "DESC(two  words) files:"},
      {"/D P Q /X R", "DESC(P,Q) files: [R] invalid: /X "},
      {"/N maybe", "SEQNUM(Y) files:"},  // cut to M, neither Y nor N: the default
      {"/n no", "SEQNUM(N) files:"},
      {"/ST A /ST B", "SRCTYPE(A) files:"},  // the first occurrence keeps its values
      {"\"a\"\"b\" c", "files: [a\"b] [c]"},
      {"abc\"def ghi\"", "files: [abc\"def] [ghi\"]"},  // a quote inside a word groups nothing
      {"\"open", "files: [open]"},                      // no closing quote
      {"\"\" x", "files: [] [x]"},
      // A word that starts with '/' and holds another '/' is a path.
      {"/home/joe/src/a.rpg -ST CLLE", "SRCTYPE(CLLE) files: [/home/joe/src/a.rpg]"},
      {"/ST /home/joe/x", "SRCTYPE(/home/joe/) files:"},  // a value too; cut to 10
      {"/LIB:(MYLIB) /L=QGPL /LIBRARY", "LIB(MYLIB) files:"},
      {"/LIB=", "files:"},
      {"/COUNT 12a x", "COUNT() files: [x]"},
      {"/C 12 x", "COUNT(12) files: [x]"},
      {"/MBR a-b /MBR", "MBR() files:"},
      {"/MBR Pay01", "MBR(Pay01) files:"},
      {"/K y n", "KEEP(Y,N) files:"},
      {"/K", "KEEP(N) files:"},
      {"/NFL /NOFILELIST x", "NOFILELIST() files: [x]"},
      {"/NF /unknown -zz", "files: invalid: /NF /UNKNOWN -ZZ "},
      {"", "files:"},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.text), c.expected) << c.text;
  EXPECT_EQ(parsed("\"a\"\"b\" \"c d\" e", 1), "files: [\"a\"\"b\"] [\"c d\"] [e]");
}

TEST(CmdLine, ValueLengthLimitAppliesOnReading) {
  CmdLineOption desc("DESC", "D", CmdLineOption::kValueRequired | CmdLineOption::kMoreValues, 50);
  CmdLine line("/DESC " + std::string(60, 'x') + " " + std::string(50, 'y'), 0);
  line.registerOption(&desc);
  EXPECT_EQ(line.parse(), 0);
  ASSERT_EQ(desc.numberOfParms(), 2);
  EXPECT_EQ(desc.parm(0), std::string(50, 'x'));
  EXPECT_EQ(desc.parm(1), std::string(50, 'x'));
  EXPECT_EQ(desc.parm(2), std::string(50, 'y'));
  EXPECT_EQ(desc.parm(3), "");
  EXPECT_EQ(line.file(1), "");

  // A copy takes names, flags and the mark, never the values; assignment keeps its own.
  CmdLineOption copy(desc);
  EXPECT_EQ(copy.isSpecified(), 1);
  EXPECT_EQ(copy.numberOfParms(), 0);
  CmdLineOption other("X", "", CmdLineOption::kSwitch, 0);
  other = desc;
  EXPECT_EQ(other.numberOfParms(), 0);
}

TEST(CmdLine, WithoutRegisteredOptionsInvalidWordsStayAsTyped) {
  CmdLine line("/Abc file", 0);
  EXPECT_EQ(line.parse(), 1);
  EXPECT_EQ(line.invalidOptions(), "/Abc ");
  EXPECT_EQ(line.file(0), "file");
}

TEST(CmdLine, BuiltInRequestsTakeTheirTokenOut) {
  enum Request { kHelp, kExit, kImmediateExit };
  struct Case {
    const char* text;
    Request request;
    int result;
    const char* remaining;
  };
  const Case cases[] = {
      {"-H file", kHelp, 1, "V3R2M1 file"},
      {"a /help  b", kHelp, 1, "V3R2M1 a b"},
      {"? x", kHelp, 1, "V3R2M1 x"},
      {"\"?\"", kHelp, 1, "V3R2M1"},
      {"/HOST /hx", kHelp, 0, "V3R2M1 /HOST /hx"},
      {"a /EXIT \"b  c\"", kExit, 1, "V3R2M1 a \"b  c\""},
      {"/!kaboom! x", kExit, 1, "V3R2M1 /!kaboom! x"},
      {"/EXITS", kExit, 0, "V3R2M1 /EXITS"},
      {"x -!KABOOM!", kImmediateExit, 1, "V3R2M1 x"},
      {"/EXIT", kImmediateExit, 0, "V3R2M1 /EXIT"},
  };
  for (const Case& c : cases) {
    CmdLine line(c.text, 0);
    const int result = c.request == kHelp   ? line.isHelpRequested()
                       : c.request == kExit ? line.isExitRequested()
                                            : line.isImmediateExitRequested();
    EXPECT_EQ(result, c.result) << c.text;
    EXPECT_EQ(line.commandLine(), c.remaining) << c.text;
  }
  // Taken out before parsing, the token is not seen as an option.
  CmdLine line("/EXIT f", 0);
  EXPECT_EQ(line.isExitRequested(), 1);
  EXPECT_EQ(line.parse(), 0);
  EXPECT_EQ(line.file(1), "f");
}

TEST(CmdLine, TheProcessCommandLineGivesBackTheArguments) {
  // With no option registered, option words come back as typed and the rest as files.
  CmdLine line(0);
  line.parse();
  const std::vector<std::string> words = ::testing::internal::GetArgvs();
  ASSERT_FALSE(words.empty());
  std::string invalid;
  std::vector<std::string> files;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    const bool option = !word.empty() && (word[0] == '-' || word[0] == '/') &&
                        !(word[0] == '/' && word.find('/', 1) != std::string::npos);
    if (option)
      invalid += word + ' ';
    else
      files.push_back(word);
  }
  EXPECT_EQ(line.invalidOptions(), invalid);
  ASSERT_EQ(line.numberOfFiles(), static_cast<int>(files.size()));
  for (std::size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(line.file(static_cast<int>(i) + 1), files[i]);
}

}  // namespace
