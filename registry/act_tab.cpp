#include "registry/act_tab.h"

#include <algorithm>
#include <cstring>

#include "platform/text/ascii_case.h"

namespace merl::registry {

namespace {

// A field's text: up to its first NUL, never past its end.
template <std::size_t N>
std::string_view fieldText(const char (&field)[N]) {
  return {field, ::strnlen(field, N)};
}

// Clears a field and copies at most `limit` characters of `text` into it.
template <std::size_t N>
void putField(char (&field)[N], const char* text, std::size_t limit) {
  std::memset(field, 0, N);
  std::memcpy(field, text, ::strnlen(text, std::min(limit, N)));
}

}  // namespace

int findActiveEntry(const KtxcglobData& data, std::string_view name) {
  // The name first: whether an entry's owner still lives costs a system call.
  for (int i = 0; i < kActTabEntries; ++i) {
    const ActTabEntry& entry = data.actTab[i];
    if (equalsIgnoringAsciiCase(fieldText(entry.name), name) && actTabEntryInUse(entry)) return i;
  }
  return -1;
}

int findFreedEntry(const KtxcglobData& data, std::string_view name) {
  const auto inUse =
      std::count_if(std::begin(data.actTab), std::end(data.actTab),
                    [](const ActTabEntry& entry) { return actTabEntryInUse(entry); });
  if (data.nActiveServers <= inUse) return -1;
  for (int i = 0; i < kActTabEntries; ++i) {
    const ActTabEntry& entry = data.actTab[i];
    if (entry.ownerPid == 0 && equalsIgnoringAsciiCase(fieldText(entry.name), name)) return i;
  }
  return -1;
}

void smsFillEntry(ActTabEntry& entry, const char* name, const char* hostType, const XCB& xcb,
                  const ServerDefinition* definition) {
  putField(entry.name, name, kServerNameMax);
  putField(entry.hostType, hostType, kServerNameMax);
  entry.xcb = xcb;
  if (definition != nullptr) entry.xcb.keepActive = definition->keepActive;
}

void smsRemoveEntry(KtxcglobData& data, int index) {
  markActTabChanged(data);
  data.actTab[index].ownerPid = 0;
  if (data.nActiveServers > 0) --data.nActiveServers;
  if (data.nActiveServers == 0) return;
  for (int j = index;; ++j) {
    if (j == kActTabEntries - 1) {
      data.actTab[j].ownerPid = 0;
      return;
    }
    if (!actTabEntryInUse(data.actTab[j]) && !actTabEntryInUse(data.actTab[j + 1])) return;
    data.actTab[j] = data.actTab[j + 1];
  }
}

bool serverActive(std::string_view name) {
  KtxcglobLock lock;
  KtxcglobData* data = ktxcglobData();
  return lock.held() && findActiveEntry(*data, name) >= 0;
}

}  // namespace merl::registry
