// AdeDeleteFile and VDEDeleteFile: a member deleted on the host, or a workstation file with the
// attributes recorded for it.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "common/request_protocol.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"
#include "request/streams/members/member_service_call.h"
#include "utility/settings/merl_profile.h"

namespace merl::request {

namespace {

const ServiceVariant kAdeDeleteVariant{{false, kClassicPolicy, "AdeDeleteFile", "ADEDLTFILE", ""}};
const ServiceVariant kVdeDeleteVariant{
    {true, kDaemonPolicy, "VDEGetFile", "VDEGETFILE", "VDEDLTFILE"}};

constexpr std::size_t kReplyRoom = 512;
constexpr std::size_t kDaemonReplyRoom = 12308;
constexpr std::uint16_t kLocalNotFound = 384;

// Removes the attributes recorded under `application`, when there are any. A store that cannot
// be opened or written keeps them: the removal of the file is what the caller asked for.
void removeAttributes(const std::string& application) {
  try {
    MERLProfile profile("File settings", "KTXCMERL.INI", 0);
    if (profile.containsApplication(application.c_str()))
      profile.removeApplication(application.c_str());
  } catch (const std::exception&) {
  } catch (const IException&) {
  }
}

// The workstation file and the attributes recorded for it, under its full path and under the
// name as the caller gave it (as attributes are recorded). 384 when the file did not exist, or
// could not be removed: then its attributes stay, since they still describe it.
std::uint16_t deleteLocal(const char* file) {
  if (file == nullptr || *file == '\0') return kLocalNotFound;
  std::error_code error;
  const std::string full = std::filesystem::absolute(file, error).lexically_normal().string();
  if (error) return kLocalNotFound;
  const bool removed = std::remove(full.c_str()) == 0;
  if (!removed && errno != ENOENT) return kLocalNotFound;
  removeAttributes(full);
  if (full != file) removeAttributes(file);
  return removed ? std::uint16_t{kAdeOk} : kLocalNotFound;
}

std::uint16_t deleteFile(const ServiceVariant& variant, const char* server, const char* member,
                         std::uint32_t options, MemberStamp* stamp) {
  ServiceCall call(variant);
  if (const std::uint16_t rc = call.begin(
          server, options, requestRoom(member ? std::strlen(member) : 0, 1), kRequestDeleteFile);
      rc != kAdeOk)
    return rc;
  RequestWriter& w = call.writer();
  w.byte(static_cast<std::uint8_t>(options & kOpenModeBits));
  w.llString(member);
  w.llBytes(stamp ? stamp->bytes : nullptr, 0);
  std::vector<std::uint8_t> reply;
  if (!allocate(reply, call.daemon() ? kDaemonReplyRoom : kReplyRoom,
                std::string(variant.open.name) + ": Allocate data buffer"))
    return kAdeNoMemory;
  std::size_t received = 0;
  return call.exchange(reply, &received);
}

}  // namespace

}  // namespace merl::request

using namespace merl::request;

extern "C" std::uint16_t AdeDeleteFile(const char* server, const char* member,
                                       std::uint32_t options, MemberStamp* stamp) {
  return runExport("AdeDeleteFile", kExportFailed, kExportFailed, [&]() -> std::uint16_t {
    if (stampTooLong(stamp)) return kAdeBadStamp;
    if (isLocalServer(server)) return deleteLocal(member);
    return deleteFile(kAdeDeleteVariant, server, member, options, stamp);
  });
}

extern "C" std::uint16_t VDEDeleteFile(const char* server, const char* member,
                                       std::uint32_t options, MemberStamp* stamp) {
  return runPairExport(
      "VDEDeleteFile", kExportFailed, kExportFailed, server,
      [&]() -> std::uint16_t { return AdeDeleteFile(server, member, options, stamp); },
      [&]() -> std::uint16_t {
        if (stampTooLong(stamp)) return kAdeBadStamp;
        return deleteFile(kVdeDeleteVariant, server, member, options, stamp);
      });
}
