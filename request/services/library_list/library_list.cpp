// loadLiblLists, addLibrary, removeLibrary, refreshLIBL and needRefreshLIBL: the wanted library
// list of a server applied to its host job once per process.

#include "request/services/library_list/library_list.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/base/byte_order.h"
#include "platform/base/i_exception.h"
#include "platform/ktxcglob/shared_data.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/signon/application_settings.h"
#include "request/services/signon/remote_program.h"
#include "runtime/datastream/hostserver/host_message_area.h"
#include "runtime/host/api/host_command_exports.h"

using merl::request::runExport;

namespace merl::request {
namespace {

constexpr char kApplicationPrefix[] = "MERL Libarary List\\";
constexpr char kMarkValue[] = "UPDATED";
constexpr char kAddedMessage[] = "CPC2196";

// The message block of a host command: its capacity and, on return, the first message's id.
constexpr std::uint16_t kMessageBlockSize = 140;
constexpr std::size_t kMessageCountOffset = 4;
constexpr std::size_t kFirstMessageIdOffset = 12;

// What needRefreshLIBL found for each server, per thread, as long as the store has not changed
// since.
struct KnownMarks {
  NamedProfile::ChangeStamp stamp;     // the store's change stamp when `marked` was last valid
  pid_t pid = 0;                       // the process whose marks `marked` tells
  std::map<std::string, bool> marked;  // by server: whether the process has its mark
};

void loadList(NamedProfile& store, const std::string& application, LibraryListImage& image) {
  image = LibraryListImage{};
  std::size_t next = 0;
  for (std::size_t key = 0; key < LibraryListImage::kEntries; ++key) {
    const std::string name = std::to_string(key);
    if (!store.containsKey(name.c_str(), application.c_str())) continue;
    const std::string value = store.textWithKey(name.c_str(), application.c_str());
    if (!value.empty()) image.setName(next++, value);
  }
}

// The id of the first message in a command's message block, empty when it holds none.
std::string firstMessageId(const std::uint8_t* block) {
  if (getU16LE(block + kMessageCountOffset) == 0) return {};
  const char* id = reinterpret_cast<const char*>(block + kFirstMessageIdOffset);
  return stripped(std::string(id, ::strnlen(id, HostMessageAreaView::kIdLength)));
}

// Runs `verb` LIB(library) in the server's host job; see removeLibrary.
int changeLibraryList(const char* verb, const std::string& library, const std::string& server) {
  const auto address = activeAddress(server.c_str(), nullptr);
  signon(server.c_str());
  if (library.empty()) return 1;
  // Without the job's address there is nowhere to send the command; a stored name that is not a
  // host name would put command text of its own into the command.
  if (!address || !isHostLibraryName(library)) return 0;
  const std::string command = std::string(verb) + " LIB(" + library + ")";
  std::uint8_t block[kMessageBlockSize] = {};
  putU16LE(block, kMessageBlockSize);
  WVCC_Run_Host_Cmd(address->c_str(), command.c_str(), reinterpret_cast<HostMessageArea*>(block));
  // Adding and removing both count as done only on the add's completion message.
  return firstMessageId(block) == kAddedMessage ? 1 : 0;
}

std::string processKey() { return std::to_string(merl::ownProcessId()); }

}  // namespace

std::string stripped(const std::string& text) {
  constexpr char kWhiteSpace[] = " \t\r\n\f\v";
  const std::size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

std::string wantedListApplication(const std::string& server) { return kApplicationPrefix + server; }

std::string appliedListApplication(const std::string& server) {
  return wantedListApplication(server) + "\\OLD";
}

// Written elsewhere with one more '\' at the end; both forms name this one application.
std::string marksApplication(const std::string& server) {
  return wantedListApplication(server) + "\\Application";
}

std::string LibraryListImage::name(std::size_t i) const {
  return std::string(entries[i].data(), ::strnlen(entries[i].data(), kEntryLength));
}

void LibraryListImage::setName(std::size_t i, const std::string& name) {
  entries[i] = {};
  std::memcpy(entries[i].data(), name.data(), std::min(name.size(), kEntryLength - 1));
}

bool isHostLibraryName(const std::string& name) {
  const auto isStart = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '#' || c == '$' || c == '@';
  };
  if (name.empty() || name.size() > 10 || !isStart(name[0])) return false;
  return std::all_of(name.begin(), name.end(),
                     [&](char c) { return isStart(c) || (c >= '0' && c <= '9') || c == '_'; });
}

void loadLiblLists(const std::string& server, LibraryListImage& wanted, LibraryListImage* applied) {
  wanted = LibraryListImage{};
  if (applied) *applied = LibraryListImage{};
  try {
    const auto store = openApplicationSettings();
    loadList(*store, wantedListApplication(server), wanted);
    if (applied) loadList(*store, appliedListApplication(server), *applied);
  } catch (const IException&) {
  }
}

int removeLibrary(std::string library, std::string server) {
  return changeLibraryList("RMVLIBLE", library, server);
}

}  // namespace merl::request

extern "C" {

KTXCREQ_API int addLibrary(const char* library, const char* server) {
  return runExport("addLibrary", 0, 0, [&]() -> int {
    if (library == nullptr || server == nullptr) return 0;
    return merl::request::changeLibraryList("ADDLIBLE", library, server);
  });
}

KTXCREQ_API int refreshLIBL(const char* server) {
  return runExport("refreshLIBL", 0, 0, [&]() -> int {
    using namespace merl::request;
    if (server == nullptr) return 0;
    // A refused or cancelled sign-on ends the refresh at once: the user is asked once, not
    // for each library. Without a mark the list is applied after a later sign-on.
    if (signon(server) != 0) return 0;
    LibraryListImage wanted;
    LibraryListImage applied;
    loadLiblLists(server, wanted, &applied);
    int all = 1;
    for (std::size_t i = 0; i < LibraryListImage::kEntries; ++i) {
      if (removeLibrary(stripped(applied.name(i)), server) == 0) all = 0;
    }
    // Added from the last entry on, each in front of the job's list, so entry 0 ends up first.
    for (std::size_t i = LibraryListImage::kEntries; i-- > 0;) {
      if (addLibrary(stripped(wanted.name(i)).c_str(), server) == 0) all = 0;
    }
    // The mark is written even after a failed command: the process does not try again.
    try {
      openApplicationSettings()->setText(processKey().c_str(), kMarkValue,
                                         marksApplication(server).c_str());
    } catch (const IException&) {
    }
    return all;
  });
}

KTXCREQ_API int needRefreshLIBL(const char* server) {
  return runExport("needRefreshLIBL", 1, 1, [&]() -> int {
    using namespace merl::request;
    if (server == nullptr) return 0;
    try {
      // The store is read again only once it has changed: the stamp is taken before the read, so
      // that a change during the read shows at the next call.
      const auto store = openApplicationSettings();
      thread_local KnownMarks marks;
      const merl::NamedProfile::ChangeStamp stamp = store->changeStamp();
      const auto pid = static_cast<pid_t>(merl::ownProcessId());
      if (stamp != marks.stamp || marks.pid != pid) {
        marks.marked.clear();
        marks.stamp = stamp;
        marks.pid = pid;
      }
      auto known = marks.marked.find(server);
      if (known == marks.marked.end())
        known = marks.marked
                    .emplace(server, store->containsKey(processKey().c_str(),
                                                        marksApplication(server).c_str()))
                    .first;
      return known->second ? 0 : 1;
    } catch (const IException&) {
      return 1;
    }
  });
}

}  // extern "C"
