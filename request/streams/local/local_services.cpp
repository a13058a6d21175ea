// Single operations of the workstation-local server on workstation files: lock, dates and times,
// file information.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "common/request_protocol.h"
#include "platform/base/byte_order.h"
#include "request/ktxcreq.h"
#include "request/streams/local/local_file_block.h"
#include "request/streams/local/local_server.h"

namespace merl::request {

namespace {

constexpr std::uint16_t kAttributeStoreFailed = 254;
constexpr std::size_t kDateEntrySize = 2 + sizeof(LocalDateTime);

// The time a LocalDateTime names, in local time; false when it names none.
bool toTime(const LocalDateTime& date, std::time_t* out) {
  std::tm local{};
  local.tm_year = getU16LE(date.data()) - 1900;
  local.tm_mon = date[2] - 1;
  local.tm_mday = date[3];
  local.tm_hour = date[4];
  local.tm_min = date[5];
  local.tm_sec = date[6];
  local.tm_isdst = -1;
  if (date[2] < 1 || date[2] > 12 || date[3] < 1 || date[3] > 31 || date[4] > 23 || date[5] > 59 ||
      date[6] > 60)
    return false;
  *out = std::mktime(&local);
  return *out != static_cast<std::time_t>(-1);
}

// Appends an item to the information in `buffer` if it fits the room left.
bool putItem(char* buffer, std::uint16_t capacity, std::size_t* used, const void* item,
             std::size_t size) {
  if (size > capacity - *used) return false;
  std::memcpy(buffer + *used, item, size);
  *used += size;
  return true;
}

// The type or subject attribute as an item (its text and NUL); 254 from the store reads as empty.
std::uint16_t attributeItem(const char* path, const char* name, char* buffer,
                            std::uint16_t capacity, std::size_t* used) {
  std::string text;
  if (const std::uint16_t rc = readFileAttribute(path, name, &text);
      rc != kAdeOk && rc != kAttributeStoreFailed)
    return kAdeBufferTooSmall;
  if (!putItem(buffer, capacity, used, text.c_str(), text.size() + 1)) return kAdeBufferTooSmall;
  return kAdeOk;
}

}  // namespace

std::uint16_t AdeLocalLock(const char* path, void* dateTimeOut) {
  if (PRXInvalidFileName(path)) return kLocalBadName;
  LocalDateTime date{};
  const std::uint16_t rc = AdeLocalFileDateTime(path, &date);
  if (rc == kAdeOk && dateTimeOut != nullptr) std::memcpy(dateTimeOut, date.data(), date.size());
  return rc;
}

std::uint16_t AdeLocalGetDateTime(const char* names, void* out) {
  if (names == nullptr || out == nullptr) return kAdeTransportFailed;
  auto* entry = static_cast<std::uint8_t*>(out);
  for (const char* name = names; *name != '\0'; name += std::strlen(name) + 1) {
    LocalDateTime date{};
    const std::uint16_t code =
        PRXInvalidFileName(name) ? kLocalBadName : AdeLocalFileDateTime(name, &date);
    std::memcpy(entry, &code, sizeof code);
    std::memcpy(entry + 2, date.data(), date.size());
    entry += kDateEntrySize;
  }
  return kAdeOk;
}

std::uint16_t AdeLocalSetDateTime(const char* names, std::uint32_t /*flags*/,
                                  LocalDateTime dateTime, std::uint16_t* codes) {
  if (names == nullptr || codes == nullptr) return kAdeTransportFailed;
  timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  if (getU16LE(dateTime.data()) != 0) {
    std::time_t when = 0;
    if (!toTime(dateTime, &when)) return kAdeLocalWriteFailed;
    times[1] = {when, 0};
  }
  for (const char* name = names; *name != '\0'; name += std::strlen(name) + 1, ++codes) {
    if (PRXInvalidFileName(name)) {
      *codes = kLocalBadName;
      continue;
    }
    // Only a file that exists gets its time: nothing is created.
    *codes = ::utimensat(AT_FDCWD, name, times, 0) == 0 ? std::uint16_t{kAdeOk}
                                                        : AdeLocalMapSystemError(errno);
  }
  return kAdeOk;
}

std::uint16_t AdeLocalGetFileInfo(const char* path, std::uint32_t flags, char* buffer,
                                  std::uint16_t capacity) {
  if (PRXInvalidFileName(path)) return kLocalBadName;
  if (buffer == nullptr && capacity != 0) return kAdeTransportFailed;
  std::string full;
  if (const std::uint16_t rc = AdeLocalFullPath(path, &full); rc != kAdeOk) return rc;
  struct stat st {};
  if (::stat(full.c_str(), &st) != 0) return kLocalNotFound;
  std::size_t used = 0;
  try {
    // The path item needs a byte of room beyond its NUL.
    if (flags & kLocalItemPath) {
      if (full.size() + 2 > capacity) return kAdeBufferTooSmall;
      putItem(buffer, capacity, &used, full.c_str(), full.size() + 1);
    }
    if (flags & kLocalItemDate) {
      LocalDateTime date{};
      toLocalDateTime(st.st_mtime, &date);
      if (!putItem(buffer, capacity, &used, date.data(), date.size())) return kAdeBufferTooSmall;
    }
    if (flags & kLocalItemSize) {
      std::uint8_t size[4];
      putU32LE(size, static_cast<std::uint32_t>(std::min<std::uintmax_t>(
                         static_cast<std::uintmax_t>(st.st_size), 0xFFFFFFFFu)));
      if (!putItem(buffer, capacity, &used, size, sizeof size)) return kAdeBufferTooSmall;
    }
    if (flags & kLocalItemType)
      if (const std::uint16_t rc = attributeItem(path, ".TYPE", buffer, capacity, &used);
          rc != kAdeOk)
        return rc;
    if (flags & kLocalItemSubject)
      if (const std::uint16_t rc = attributeItem(path, ".SUBJECT", buffer, capacity, &used);
          rc != kAdeOk)
        return rc;
  } catch (const std::bad_alloc&) {
    return kAdeNoMemory;
  }
  return kAdeOk;
}

std::uint16_t AdeLocalSetFileInfo(const char* path, const char* values, std::uint32_t flags) {
  if (PRXInvalidFileName(path)) return kLocalBadName;
  std::vector<const char*> names;
  std::vector<const char*> texts;
  std::vector<std::uint16_t> lengths;
  try {
    const char* value = values;
    const auto add = [&](const char* name) {
      if (value == nullptr) return;
      const std::size_t length = std::strlen(value) + 1;
      names.push_back(name);
      texts.push_back(value);
      lengths.push_back(static_cast<std::uint16_t>(std::min<std::size_t>(length, 0xFFFF)));
      value += length;
    };
    if (flags & kLocalItemType) add(".TYPE");
    if (flags & kLocalItemSubject) add(".SUBJECT");
    names.push_back(nullptr);
  } catch (const std::bad_alloc&) {
    return kAdeNoMemory;
  }
  const std::uint16_t rc = PRXSetEAs(path, names.data(), texts.data(), lengths.data(), nullptr);
  return rc == kAdeOk ? std::uint16_t{kAdeOk} : kLocalNoFile;
}

}  // namespace merl::request
