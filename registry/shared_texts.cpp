#include "registry/shared_texts.h"

#include <cstring>

#include "platform/ktxcglob/shared_data.h"
#include "platform/resource/resource_library.h"
#include "registry/settings_path.h"

namespace merl::registry {

namespace {

constexpr char kTextLibrary[] = "KTXCCRES";

}  // namespace

int smsLoadStrings() {
  ensureSettingsPath();
  ResourceLibrary texts(kTextLibrary);
  KtxcglobLock lock;
  if (!lock.held()) return 0;
  KtxcglobData& data = *ktxcglobData();
  std::size_t position = 0;
  for (std::size_t i = 0; i < kSharedTextCount; ++i) {
    char* at = data.strings + position;
    std::size_t room = sizeof data.strings - position;
    // A text already there (loaded by another process) stays; it must end inside the area.
    std::size_t length = ::strnlen(at, room);
    if (length == room) return 0;
    if (length == 0) {
      auto text = texts.string(kFirstSharedText + i);
      if (!text || text->empty() || text->size() >= room) return 0;
      std::memcpy(at, text->c_str(), text->size() + 1);
      length = text->size();
    }
    data.strTab[i] = static_cast<std::uint32_t>(position + 1);
    position += length + 1;
  }
  data.dlgBuffer = static_cast<std::uint32_t>(position);
  return 1;
}

std::optional<std::string> sharedText(unsigned long id) {
  if (id < kFirstSharedText || id - kFirstSharedText >= kSharedTextCount) return std::nullopt;
  KtxcglobLock lock;
  if (!lock.held()) return std::nullopt;
  const KtxcglobData& data = *ktxcglobData();
  std::uint32_t start = data.strTab[id - kFirstSharedText];
  if (start == 0 || start > sizeof data.strings) return std::nullopt;
  const char* at = data.strings + (start - 1);
  return std::string(at, ::strnlen(at, sizeof data.strings - (start - 1)));
}

}  // namespace merl::registry
