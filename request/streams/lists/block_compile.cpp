// AdeBlockOpenCompile and VDEBlockOpenCompile: a compile command run on the host, then the file
// information of the object it reports.

#include <algorithm>
#include <cstring>

#include "common/request_protocol.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"

namespace merl::request {

namespace {

constexpr std::size_t kMemberRoom = 256;  // the member and its NUL
constexpr std::size_t kInfoRoom = 256;    // the decoded information and its NUL
constexpr std::uint32_t kCompileExecute = 0x40000000;
constexpr std::uint32_t kNoObjectInfo = 0x400;
// The name item, in binary form.
constexpr std::uint32_t kObjectSelector = 0x00101008;

// The codes of a file-information request that say the compile produced no object.
bool noObject(std::uint16_t rc) { return rc == 384 || rc == 287 || rc == 291 || rc == 295; }

// The calls of a variant, and whether its compiles take their turn in the block queue.
struct CompileVariant {
  bool blockQueue;
  decltype(&AdeExecute) execute;
  decltype(&AdeGetFileInfo) getFileInfo;
};
const CompileVariant kAdeCompileVariant{true, AdeExecute, AdeGetFileInfo};
const CompileVariant kVdeCompileVariant{false, VDEExecute, VDEGetFileInfo};

// Leaves the block queue when the variant joined it.
class BlockTurn {
 public:
  explicit BlockTurn(bool used) : used_(used) {}
  ~BlockTurn() {
    if (used_) AdeBlockClear(ticket_);
  }
  BlockTurn(const BlockTurn&) = delete;
  BlockTurn& operator=(const BlockTurn&) = delete;

  std::uint16_t wait(const char* server, std::uint32_t options) {
    return used_ ? static_cast<std::uint16_t>(AdeBlockWait(server, options, &ticket_))
                 : std::uint16_t{kAdeOk};
  }

 private:
  bool used_;
  BlockTicket ticket_ = 0;
};

std::uint16_t compile(const CompileVariant& variant, const char* server, const char* command,
                      char* member, std::uint32_t options, std::uint32_t* value,
                      std::uint32_t* indicator, int* logged, char* info, ADECB** out) {
  if (out != nullptr) *out = nullptr;
  if (member == nullptr) return kAdeTransportFailed;
  const std::size_t length = std::strlen(member);
  if (length >= kMemberRoom) return kAdeBufferTooSmall;
  if (indicator != nullptr) *indicator = 0;
  char area[kMemberRoom] = {};
  std::memcpy(area, member, length);

  BlockTurn turn(variant.blockQueue);
  if (const std::uint16_t rc = turn.wait(server, options); rc != kAdeOk) return rc;
  std::uint8_t executed = 0;
  const std::uint16_t rc =
      variant.execute(server, command, area, options | kCompileExecute, value, &executed, logged);
  // The member area holds the name the host reported: the caller's member receives it.
  std::memcpy(member, area, std::strlen(area) + 1);
  if (indicator != nullptr) *indicator = executed;
  if (executed == 0 || (options & kNoObjectInfo)) return rc;

  char decoded[kInfoRoom] = {};
  std::uint16_t found = variant.getFileInfo(server, area, kObjectSelector, decoded, kInfoRoom);
  if (noObject(found)) {
    if (indicator != nullptr) *indicator = 0;
    found = kAdeOk;
  } else if (found == kAdeOk && info != nullptr) {
    const std::size_t n = ::strnlen(decoded, kInfoRoom - 1);
    std::memcpy(info, decoded, n);
    info[n] = '\0';
  }
  return found != kAdeOk ? found : rc;
}

}  // namespace

}  // namespace merl::request

using namespace merl::request;

extern "C" std::uint16_t AdeBlockOpenCompile(const char* server, const char* command, char* member,
                                             std::uint32_t options, std::uint32_t* value,
                                             std::uint32_t* indicator, int* logged, char* info,
                                             ADECB** out) {
  return runExport("AdeBlockOpenCompile", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    return compile(kAdeCompileVariant, server, command, member, options, value, indicator, logged,
                   info, out);
  });
}

extern "C" std::uint16_t VDEBlockOpenCompile(const char* server, const char* command, char* member,
                                             std::uint32_t options, std::uint32_t* value,
                                             std::uint32_t* indicator, int* logged, char* info,
                                             ADECB** out) {
  return runPairExport(
      "VDEBlockOpenCompile", kExportFailed, kExportNoMemory, server,
      [&]() -> std::uint16_t {
        return AdeBlockOpenCompile(server, command, member, options, value, indicator, logged, info,
                                   out);
      },
      [&]() -> std::uint16_t {
        return compile(kVdeCompileVariant, server, command, member, options, value, indicator,
                       logged, info, out);
      });
}
