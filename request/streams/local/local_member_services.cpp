// The workstation's member services, carried out by the workstation-local server on workstation
// files.

#include "request/streams/local/local_member_services.h"

#include <cstring>
#include <vector>

#include "common/request_protocol.h"
#include "platform/base/byte_order.h"
#include "request/streams/local/local_server.h"

namespace merl::request {

namespace {

AdeDateTime fromLocal(const std::uint8_t* when) {
  return AdeDateTime{getU16LE(when), when[2], when[3], when[4], when[5], when[6], 0};
}

LocalDateTime toLocal(const AdeDateTime& d) {
  LocalDateTime when{};
  putU16LE(when.data(), d.year);
  when[2] = d.month;
  when[3] = d.day;
  when[4] = d.hour;
  when[5] = d.minute;
  when[6] = d.second;
  return when;
}

}  // namespace

std::uint16_t localLock(const char* file, MemberStamp* stamp, std::uint32_t) {
  LocalDateTime when{};
  const std::uint16_t rc = AdeLocalLock(file, when.data());
  if (stamp != nullptr) {
    std::memset(stamp->bytes, 0, sizeof stamp->bytes);
    std::memcpy(stamp->bytes, when.data(), when.size());
  }
  return rc;
}

std::uint16_t localGetFileInfo(const char* file, std::uint32_t selector, char* target,
                               std::uint16_t length) {
  return AdeLocalGetFileInfo(file, selector, target, length);
}

std::uint16_t localSetFileInfo(const char* file, const char* values, std::uint32_t selector) {
  return AdeLocalSetFileInfo(file, values, selector);
}

std::uint16_t localGetDateTime(const char* names, AdeDateTimeEntry* target, std::uint32_t) {
  std::size_t count = 0;
  for (const char* name = names; *name != '\0'; name += std::strlen(name) + 1) ++count;
  constexpr std::size_t kRecord = sizeof(std::uint16_t) + sizeof(LocalDateTime);
  std::vector<std::uint8_t> records(count * kRecord);
  const std::uint16_t rc = AdeLocalGetDateTime(names, records.data());
  if (rc != kAdeOk) return rc;
  // A name without an answer keeps the date its entry held.
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* record = records.data() + i * kRecord;
    std::memcpy(&target[i].code, record, sizeof target[i].code);
    if (target[i].code == kAdeOk) target[i].dateTime = fromLocal(record + sizeof(std::uint16_t));
  }
  return kAdeOk;
}

std::uint16_t localSetDateTime(const char* names, std::uint32_t options, std::uint16_t* codes,
                               AdeDateTime dateTime) {
  return AdeLocalSetDateTime(names, options, toLocal(dateTime), codes);
}

}  // namespace merl::request
