// Feeds arbitrary bytes as a definition file through the reading operations.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/host/definitions/entry_file_servers.h"

namespace {

class TextEntries : public EntryFileServers {
 public:
  explicit TextEntries(std::string_view text) { loadText(text); }
  std::string locateInputFile() override { return "0"; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TextEntries entries(std::string_view(reinterpret_cast<const char*>(data), size));
  std::size_t steps = 0;
  for (std::string entry = entries.getNextEntryKeyword(); entry != "0";
       entry = entries.getNextEntryKeyword()) {
    for (std::string field = entries.getNextValueField(); field != "0";
         field = entries.getNextValueField()) {
      const std::string value = entries.getNextValue(field);
      if (value.size() > field.size()) __builtin_trap();
      if (++steps > size + 1) __builtin_trap();  // every step takes at least one word
    }
    if (++steps > size + 1) __builtin_trap();
  }
  return 0;
}
