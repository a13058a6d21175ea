// The opens' handling of any first answer: the record the daemon path hands back is the input,
// for every kind of open that reads one (member reads with their stamp, lists with their field,
// field and database-file lists with their result record, member opens with their file
// information). Input: one byte that picks the open, then the answer record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/active_server_table.h"
#include "platform/base/load_by_name.h"
#include "registry/active_entry.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"

namespace {

constexpr char kServer[] = "FUZZ";

// Serves kServer; its one reply record is the input, then nothing.
class OneAnswer final : public merl::request::DaemonPath {
 public:
  std::vector<std::uint8_t> answer;
  bool given = false;

  int isVDEServer(const char* server) override { return std::strcmp(server, kServer) == 0; }
  std::uint16_t connectXcb(const char*) override { return 0; }
  std::optional<XCB> xcb(const char* server) override {
    const std::optional<ActTabEntry> entry = merl::registry::activeEntryCopy(server);
    return entry ? std::optional<XCB>(entry->xcb) : std::nullopt;
  }
  std::uint16_t sendRequest(ADECB*, const void*, std::uint16_t, const char*) override { return 0; }
  std::uint16_t spaceRead(void* buffer, int* length, ADECB*) override {
    if (given || static_cast<int>(answer.size()) > *length) {
      *length = 0;
      return given ? 0 : 133;
    }
    given = true;
    std::memcpy(buffer, answer.data(), answer.size());
    *length = static_cast<int>(answer.size());
    return 0;
  }
};

void registerServer() {
  XCB xcb{};
  std::memcpy(xcb.alias, kServer, sizeof kServer - 1);
  xcb.daemonConnected = 1;
  xcb.hostCcsid = 37;
  xcb.pcCodePage = 1252;
  xcb.hostClass = 6;
  if (SMSDLGactive(kServer) == nullptr && SMSDLGregister(kServer, "600", &xcb) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto* texts = new merl::LoadedLibrary("KTXCCRES");
  if (!texts->loaded()) std::abort();
  static bool registered = (registerServer(), true);
  (void)registered;
  if (size < 1) return 0;
  OneAnswer path;
  path.answer.assign(data + 1, data + size);
  merl::request::DaemonPath* previous = merl::request::setDaemonPath(&path);

  std::uint8_t key[45] = {'Q'};
  std::uint8_t result[454];
  std::uint8_t field[6] = {0, 4, 1, 2, 3, 4};
  AdeOpenMember member{"L/F(M)", {}};
  AdeOpenMemberRange range{"L/F(M)", 1, 2, {}};
  AdeOpenFieldList fields{key, result};
  AdeOpenDatabaseFileList files{key, result};
  AdeOpenListWithField withField{"L/F(M)", 1, 2, field};
  char info[80];
  MemberStamp stamp{};
  ADECB* stream = nullptr;
  switch (data[0] % 8) {
    case 0:
      VDEOpen(kServer, 1, 0xC000, &member, &stream);
      break;
    case 1:
      VDEOpen(kServer, 12, 0x4000, &range, &stream);
      break;
    case 2:
      VDEOpen(kServer, 2, 0x08000000, const_cast<char*>("L/F(*ALL) FLDNAME(X)"), &stream);
      break;
    case 3:
      VDEOpen(kServer, 3, 0x40, &fields, &stream);
      break;
    case 4:
      VDEOpen(kServer, 4, 0, &files, &stream);
      break;
    case 5:
      VDEOpen(kServer, 17, 0, &withField, &stream);
      break;
    case 6:
      VDEOpenGet(kServer, "L/F(M)", nullptr, 0xFFFFC008, info, sizeof info, &stamp, &stream);
      break;
    default:
      VDEOpenGet(kServer, "L/F(M)", "S", 0x00104000, info, 8, nullptr, &stream);
      break;
  }
  VDEClose(stream);
  merl::request::setDaemonPath(previous);
  return 0;
}
