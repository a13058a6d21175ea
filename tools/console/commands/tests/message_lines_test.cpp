// The lines EXEC prints for a message record: the host's message type behind the text is passed
// over, whatever its bytes; a record without it is printed up to its zero byte.

#include "tools/console/commands/message_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace merl::console {
namespace {

TEST(MessageLines, TheMessageTypeBehindTheTextIsPassedOver) {
  // The type's bytes as they come from the host: EBCDIC, a line feed and a zero among them.
  const std::string type("\xF0\x0A\x00\x40\x40\x40", 6);
  const struct {
    const char* what;
    std::string record;
    bool withSeverity;
    std::string printed;
  } cases[] = {
      {"identifier, text, type, further text",
       "CPF2110\nNo lib.\n" + type + std::string("More\0", 5), false, "CPF2110\nNo lib.\nMore"},
      {"with the severity", "CPF2110\n 40\nNo lib.\n" + type + std::string("More\0", 5), true,
       "CPF2110\n 40\nNo lib.\nMore"},
      {"no further text", "CPF2110\nNo lib.\n" + type.substr(0, 5) + '\0', false,
       "CPF2110\nNo lib.\n"},
      {"the type cut short by the record's end", "CPF2110\nNo lib.\nAB", false,
       "CPF2110\nNo lib.\nAB"},
      {"fewer lines than the severity asks for", std::string("CPF2110\nNo lib.\0\n\n", 18), true,
       "CPF2110\nNo lib."},
      {"a plain text", std::string("Done.\0\xAA\xBB", 8), false, "Done."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(messageLines(c.record, c.withSeverity), c.printed) << c.what;
}

}  // namespace
}  // namespace merl::console
