// List streams of the workstation-local server: the files or directories of a directory that
// match a pattern, with the items the caller selects, or the drives.

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "common/request_protocol.h"
#include "platform/base/byte_order.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/local/local_file_block.h"
#include "request/streams/local/local_server.h"

namespace merl::request {

namespace {

constexpr char kTypeMark = '\x01';
constexpr char kRootDrive[] = "/";

// The drives: "*" or "/" the one drive "/"; a letter names a drive this system does not have.
std::uint16_t AdeLocalDriveList(LocalFileBlock& block, const std::string& wanted) {
  const char first = wanted.empty() ? '\0' : wanted[0];
  if (first != '*' && first != '/') return kLocalNoDrive;
  block.entries.assign(1, kRootDrive);
  block.findHandle = 0;
  return kAdeOk;
}

std::uint16_t AdeLocalDriveNext(LocalFileBlock& block, char* buffer, std::uint16_t capacity,
                                std::uint16_t* length) {
  if (block.findHandle >= block.entries.size()) return kAdeEndOfData;
  const std::string& name = block.entries[block.findHandle];
  if (name.size() + 1 > capacity) return kAdeBufferTooSmall;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *length = static_cast<std::uint16_t>(name.size() + 1);
  ++block.findHandle;
  return kAdeOk;
}

// The names of the directory matching the pattern, sorted; the search's code.
std::uint16_t searchDirectory(LocalFileBlock& block) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(
      ::opendir(block.directoryPrefix.empty() ? "." : block.directoryPrefix.c_str()), ::closedir);
  if (!dir) return AdeLocalMapSystemError(errno);
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
        ::fnmatch(block.pattern.c_str(), name, 0) == 0)
      block.entries.emplace_back(name);
  }
  if (errno != 0) return AdeLocalMapSystemError(errno);
  std::sort(block.entries.begin(), block.entries.end());
  block.findHandle = 0;
  return kAdeOk;
}

void appendText(std::string& record, const std::string& text) {
  record.append(text);
  record.push_back('\0');
}

// Builds the record of an entry into block.record when the entry is listed; false when it is not.
bool recordOf(LocalFileBlock& block, std::uint32_t flags, const std::string& name) {
  const std::string full = block.directoryPrefix + name;
  struct stat st {};
  if (::stat(full.c_str(), &st) != 0) return false;
  const bool directory = S_ISDIR(st.st_mode);
  if (block.listKind == LocalListKind::kDirectories) {
    if (!directory) return false;
  } else if (!S_ISREG(st.st_mode) || name[0] == '.') {
    return false;
  }
  std::string type;
  if (!directory && (block.typeFilter || (flags & kLocalItemType))) {
    // A file whose type cannot be read has none.
    if (readFileAttribute(full.c_str(), ".TYPE", &type) != kAdeOk) type.clear();
    if (block.typeFilter && type != *block.typeFilter) return false;
  }
  std::string& record = block.record;
  record.clear();
  appendText(record, name);
  // Directories have no date and size: the items are zero.
  if (flags & kLocalItemDate) {
    LocalDateTime date{};
    if (!directory) toLocalDateTime(st.st_mtime, &date);
    record.append(reinterpret_cast<const char*>(date.data()), date.size());
  }
  if (flags & kLocalItemSize) {
    std::uint8_t size[4] = {};
    if (!directory)
      putU32LE(size, static_cast<std::uint32_t>(std::min<std::uintmax_t>(
                         static_cast<std::uintmax_t>(st.st_size), 0xFFFFFFFFu)));
    record.append(reinterpret_cast<const char*>(size), sizeof size);
  }
  if (flags & kLocalItemType) appendText(record, type);
  if (flags & kLocalItemSubject) {
    std::string subject;
    if (directory || readFileAttribute(full.c_str(), ".SUBJECT", &subject) != kAdeOk)
      subject.clear();
    appendText(record, subject);
  }
  block.hasRecord = true;
  return true;
}

// Moves the search on to the next listed entry and builds its record; false at the end.
bool nextEntry(LocalFileBlock& block, std::uint32_t flags) {
  while (block.findHandle < block.entries.size())
    if (recordOf(block, flags, block.entries[block.findHandle++])) return true;
  return false;
}

// The first listed entry's record; 384 when nothing is listed.
std::uint16_t AdeLocalListFirst(ADECB& adecb) {
  LocalFileBlock& block = *adecb.localFile;
  if (const std::uint16_t rc = searchDirectory(block); rc != kAdeOk) return rc;
  return nextEntry(block, adecb.openFlags) ? std::uint16_t{kAdeOk} : kLocalNotFound;
}

}  // namespace

std::uint16_t AdeLocalOpenList(const char* wanted, std::uint32_t flags, ADECB* adecb) {
  if (adecb == nullptr) return kAdeTransportFailed;
  if (!newLocalFileBlock(*adecb)) return kAdeNoMemory;
  adecb->opcode = kOpList;
  adecb->openFlags = flags;
  std::uint16_t rc = kAdeOk;
  try {
    if (wanted == nullptr) {
      rc = kLocalNoDrive;
    } else {
      LocalFileBlock& block = *adecb->localFile;
      // Copies: the caller's text is left as it was.
      std::string search(wanted);
      if (const std::size_t mark = search.rfind(kTypeMark); mark != std::string::npos) {
        block.typeFilter = search.substr(mark + 1);
        search.resize(mark);
      }
      const bool drive =
          search.size() == 1 || (search.size() == 2 && search[1] == ':' &&
                                 std::isalpha(static_cast<unsigned char>(search[0])));
      if ((flags & kLocalListDirectories) && drive) {
        block.listKind = LocalListKind::kDrives;
        rc = AdeLocalDriveList(block, search);
      } else {
        block.listKind =
            (flags & kLocalListDirectories) ? LocalListKind::kDirectories : LocalListKind::kFiles;
        const std::size_t slash = search.rfind('/');
        block.directoryPrefix = slash == std::string::npos ? "" : search.substr(0, slash + 1);
        block.pattern = search.substr(block.directoryPrefix.size());
        if (block.pattern.empty()) block.pattern = "*";
        rc = AdeLocalListFirst(*adecb);
      }
    }
  } catch (const std::bad_alloc&) {
    rc = kAdeNoMemory;
  }
  if (rc != kAdeOk) AdeLocalCleanup(adecb);
  return rc;
}

std::uint16_t readLocalList(ADECB& adecb, char* buffer, std::uint16_t capacity,
                            std::uint16_t* length) {
  LocalFileBlock& block = *adecb.localFile;
  if (block.listKind == LocalListKind::kDrives)
    return AdeLocalDriveNext(block, buffer, capacity, length);
  try {
    if (!block.hasRecord && !nextEntry(block, adecb.openFlags)) return kAdeEndOfData;
  } catch (const std::bad_alloc&) {
    return kAdeNoMemory;
  }
  // A record that does not fit stays for a read with more room.
  if (block.record.size() > capacity) return kAdeBufferTooSmall;
  std::memcpy(buffer, block.record.data(), block.record.size());
  *length = static_cast<std::uint16_t>(block.record.size());
  block.hasRecord = false;
  return kAdeOk;
}

}  // namespace merl::request
