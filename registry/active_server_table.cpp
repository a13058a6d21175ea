// The exported functions of the active-server table.

#include <unistd.h>

#include <cstring>
#include <string_view>

#include "platform/text/ascii_case.h"
#include "registry/act_tab.h"
#include "registry/console_control.h"
#include "registry/ktxccdlg.h"
#include "registry/server_definitions.h"
#include "registry/settings_path.h"
#include "registry/shared_texts.h"

namespace {

using namespace merl::registry;

constexpr std::uint16_t kRegistered = 0;
constexpr std::uint16_t kNullArgument = 9;
constexpr std::uint16_t kInvalidName = 11;
constexpr std::uint16_t kAlreadyActive = 52;
constexpr std::uint16_t kRefused = 85;  // reserved name or no free entry
constexpr std::uint16_t kNoExitHandler = 127;

// "REMOTE" names are kept for remote servers of a ZR/600 host.
bool reservedRemoteName(std::string_view name, std::string_view hostType) {
  return hostType.find("600") != std::string_view::npos && name.size() >= 6 &&
         merl::equalsIgnoringAsciiCase(name.substr(0, 6), "REMOTE");
}

}  // namespace

std::uint16_t SMSDLGregister(const char* name, const char* hostType, const XCB* xcb) {
  if (name == nullptr || hostType == nullptr || xcb == nullptr) return kNullArgument;
  // A copy, since the validation takes a writable name.
  char candidate[merl::kServerNameMax + 1] = {};
  std::string_view given(name);
  if (given.size() > merl::kServerNameMax) return kInvalidName;
  std::memcpy(candidate, name, given.size());
  if (!SMSDLGvalidName(candidate, 0)) return kInvalidName;
  if (reservedRemoteName(given, hostType)) return kRefused;
  if (given == "LOCAL" || given == "REMOTE") return kRefused;

  // The stored definition is read before the table is locked: the store may keep us waiting.
  smsLoadStrings();
  ServerDefinition definition{};
  bool defined = smsReadServerDef(smsSettingsPath(), name, &definition) == 1;

  merl::KtxcglobLock lock;
  if (!lock.held()) return kRefused;
  KtxcglobData& data = *ktxcglobData();
  if (data.actTabCleared == 0) {
    for (ActTabEntry& entry : data.actTab) entry.ownerPid = 0;
    data.actTabCleared = 1;
  }
  if (!installExitHandler()) return kNoExitHandler;
  if (findActiveEntry(data, given) >= 0) return kAlreadyActive;
  for (ActTabEntry& entry : data.actTab) {
    if (merl::actTabEntryInUse(entry)) continue;
    // The entry of a process that ended without giving it back is still counted: taking it
    // over leaves the count as it is.
    bool orphaned = entry.ownerPid != 0;
    smsFillEntry(entry, name, hostType, *xcb, defined ? &definition : nullptr);
    entry.ownerPid = merl::ownProcessId();
    merl::markActTabChanged(data);
    if (!orphaned) ++data.nActiveServers;
    return kRegistered;
  }
  return kRefused;
}

ActTabEntry* SMSDLGactive(const char* name) {
  merl::KtxcglobLock lock;
  if (!lock.held()) return nullptr;
  KtxcglobData& data = *ktxcglobData();
  if (data.nActiveServers == 0) return nullptr;
  if (name == nullptr) return data.actTab;
  int index = findActiveEntry(data, name);
  return index < 0 ? nullptr : &data.actTab[index];
}

XCB* SMS_XCB(const IpcChannel* channel) {
  if (channel == nullptr) return nullptr;
  std::string name(merl::ipcChannelName(channel));
  ActTabEntry* entry = SMSDLGactive(name.c_str());
  return entry == nullptr ? nullptr : &entry->xcb;
}

int VDEExitProc(const char* alias) {
  merl::KtxcglobLock lock;
  if (alias == nullptr || !lock.held()) return 1;
  KtxcglobData& data = *ktxcglobData();
  if (data.nActiveServers == 0) return 1;
  // The alias field holds 8 characters without a NUL when it is full, so at most 8 characters of
  // either side are compared.
  std::string_view wanted(alias, ::strnlen(alias, sizeof(XCB::alias)));
  for (int i = 0; i < merl::kActTabEntries; ++i) {
    const ActTabEntry& entry = data.actTab[i];
    std::string_view stored(entry.xcb.alias, ::strnlen(entry.xcb.alias, sizeof entry.xcb.alias));
    if (merl::actTabEntryInUse(entry) && stored == wanted) {
      smsRemoveEntry(data, i);
      break;
    }
  }
  return 1;
}

int SMSDLGremoveOwned(const char* name) {
  merl::KtxcglobLock lock;
  if (name == nullptr || !lock.held()) return 0;
  KtxcglobData& data = *ktxcglobData();
  const int index = findActiveEntry(data, name);
  if (index < 0 || data.actTab[index].ownerPid != merl::ownProcessId()) return 0;
  smsRemoveEntry(data, index);
  return 1;
}

int ExitProc(unsigned long /*event*/) {
  merl::KtxcglobLock lock;
  if (!lock.held()) return 1;
  KtxcglobData& data = *ktxcglobData();
  // Every entry of the process goes: an entry left behind would refuse its name to the next
  // process for as long as the process id lives on. A removal moves the later entries down, so
  // the index is looked at again.
  for (int i = 0; i < merl::kActTabEntries;) {
    if (data.actTab[i].ownerPid == merl::ownProcessId())
      smsRemoveEntry(data, i);
    else
      ++i;
  }
  return 1;
}
