// An auto-save entry's stored value of any bytes: decoded, encoded again and decoded once more,
// the texts must come back as they were.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "editor/document/autosave_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using merl::extension::KeptText;
  const std::vector<KeptText> texts =
      merl::extension::decodeKeptTexts({reinterpret_cast<const char*>(data), size});
  const std::vector<KeptText> again =
      merl::extension::decodeKeptTexts(merl::extension::encodeKeptTexts(texts));
  if (again.size() != texts.size()) __builtin_trap();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].file.empty() || texts[i].file != again[i].file ||
        texts[i].editor != again[i].editor || texts[i].editorStart != again[i].editorStart ||
        texts[i].newMember != again[i].newMember ||
        std::memcmp(texts[i].base.bytes, again[i].base.bytes, sizeof texts[i].base.bytes) != 0)
      __builtin_trap();
  }
  return 0;
}
