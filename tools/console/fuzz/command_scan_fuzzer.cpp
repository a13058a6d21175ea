// Command lines as users and scripts type them, and ".WHENFROM" values as the attribute store
// gives them back: the scan, the option words and the stamp decoding take any bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/when_from_stamp.h"
#include "platform/text/ascii_case.h"
#include "tools/console/scan/command_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // FILE= would create files: the option is the only part of the scan that touches the system.
  if (merl::upperCased(text).find("FILE=") != std::string::npos) return 0;
  std::vector<std::string> words;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
    words.push_back(text.substr(start, end - start));
  words.push_back(text.substr(start));
  merl::console::ConsoleState state;
  merl::console::scanCommandLine(words, state);
  if (state.words.size() > merl::console::kMaxWords) __builtin_trap();
  if (state.hostCommandText.size() > merl::console::kMaxHostCommandText) __builtin_trap();
  (void)merl::decodeWhenFrom(text.data(), size);
  return 0;
}
