#include "tools/console/console_state.h"

#include "platform/text/ascii_case.h"

namespace merl::console {

bool ConsoleState::commandIs(std::string_view name) const {
  return !words.empty() && equalsIgnoringAsciiCase(words.front(), name);
}

void printLine(ConsoleState& state, std::string_view text) {
  std::FILE* out = state.outputFile ? state.outputFile.get() : stdout;
  std::fwrite(text.data(), 1, text.size(), out);
  std::fputc('\n', out);
}

}  // namespace merl::console
