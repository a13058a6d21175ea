#include "hostsim/programs/cl_command.h"

#include <gtest/gtest.h>

namespace merl::hostsim {
namespace {

std::string render(const ClCommand& c) {
  std::string out = c.library.empty() ? c.name : c.library + "/" + c.name;
  for (const auto& p : c.parameters) {
    out += " " + (p.keyword.empty() ? std::string("_") : p.keyword) + "[";
    for (std::size_t i = 0; i < p.values.size(); ++i) out += (i ? "|" : "") + p.values[i];
    out += "]";
  }
  return out;
}

TEST(ClCommand, ParsesKeywordsPositionalValuesAndQuotes) {
  struct Case {
    const char* text;
    const char* parsed;
  } cases[] = {
      {"addlible lib(mylib) position(*last)", "ADDLIBLE LIB[MYLIB] POSITION[*LAST]"},
      {"  ADDLIBLE   MYLIB  ", "ADDLIBLE _[MYLIB]"},
      {"QSYS/CHGLIBL LIBL(A  B C) CURLIB(*SAME)", "QSYS/CHGLIBL LIBL[A|B|C] CURLIB[*SAME]"},
      {"CALL PGM(QSYS/QCNSKSVR) PARM('it''s' 'Mixed Case')",
       "CALL PGM[QSYS/QCNSKSVR] PARM[it's|Mixed Case]"},
      {"CRTLIB X TEXT('(not a group)')", "CRTLIB _[X] TEXT[(not a group)]"},
      {"CHGLIBL LIBL()", "CHGLIBL LIBL[]"},
      {"X A((B C) D)", "X A[(B C)|D]"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(parseClCommand(c.text)), c.parsed) << c.text;
}

TEST(ClCommand, RefusesBrokenTexts) {
  for (const char* text : {"", "   ", "CRTLIB LIB(X", "CRTLIB TEXT('open", "CRTLIB X)", "(X)",
                           "'CMD'", "CRTLIB (X)"}) {
    EXPECT_THROW(parseClCommand(text), ClSyntaxError) << "'" << text << "'";
  }
}

}  // namespace
}  // namespace merl::hostsim
