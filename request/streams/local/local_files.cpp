// The workstation-local server's shared pieces: system errors, full paths, file dates, the
// stream's local state and the closes.

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <utility>

#include "common/request_protocol.h"
#include "platform/base/byte_order.h"
#include "platform/base/full_path.h"
#include "request/ktxcreq.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/local/local_file_block.h"
#include "request/streams/local/local_server.h"

namespace merl::request {

namespace {

constexpr std::size_t kLocalBufferSize = 4099;
constexpr std::uint16_t kAttributeTooLong = 111;

struct SystemErrorCode {
  int number;
  std::uint16_t code;
};

// Sorted by the error number. ENODATA stands for the end of a directory search, ERANGE for a
// caller's room that is too small, EILSEQ for an invalid name.
constexpr std::array kSystemErrors{
    SystemErrorCode{EPERM, kLocalAccessDenied},   SystemErrorCode{ENOENT, kLocalNotFound},
    SystemErrorCode{EBADF, kAdeTransportFailed},  SystemErrorCode{ENOMEM, kAdeNoMemory},
    SystemErrorCode{EACCES, kLocalAccessDenied},  SystemErrorCode{ENOTDIR, kLocalNoPath},
    SystemErrorCode{ENOSPC, kLocalDiskFull},      SystemErrorCode{ERANGE, kAdeBufferTooSmall},
    SystemErrorCode{ENAMETOOLONG, kLocalBadName}, SystemErrorCode{ENODATA, kAdeEndOfData},
    SystemErrorCode{EILSEQ, kLocalBadName},       SystemErrorCode{EDQUOT, kLocalDiskFull},
};
static_assert(std::is_sorted(kSystemErrors.begin(), kSystemErrors.end(),
                             [](const auto& a, const auto& b) { return a.number < b.number; }));

}  // namespace

std::uint16_t AdeLocalMapSystemError(int number) {
  if (number == 0) return kAdeOk;
  const auto* found =
      std::lower_bound(kSystemErrors.begin(), kSystemErrors.end(), number,
                       [](const SystemErrorCode& entry, int n) { return entry.number < n; });
  return found != kSystemErrors.end() && found->number == number ? found->code : kLocalNoFile;
}

std::uint16_t AdeLocalFullPath(const char* name, std::string* out) {
  if (name == nullptr) return kAdeWrongStream;
  if (name[0] == '\0') return kLocalBadName;
  // A network name of the "\\host\share" form has no place on this workstation.
  if (name[0] == '\\') return kLocalNoFile;
  std::optional<std::string> full = fullPath(name);
  if (!full) return kLocalBadName;
  *out = std::move(*full);
  return kAdeOk;
}

std::uint16_t AdeLocalFileDateTime(const char* path, LocalDateTime* out) {
  out->fill(0);
  std::string full;
  if (const std::uint16_t rc = AdeLocalFullPath(path, &full); rc != kAdeOk) return rc;
  struct stat st {};
  if (::stat(full.c_str(), &st) != 0) return AdeLocalMapSystemError(errno);
  return toLocalDateTime(st.st_mtime, out) ? std::uint16_t{kAdeOk} : kLocalNoFile;
}

bool toLocalDateTime(std::time_t when, LocalDateTime* out) {
  out->fill(0);
  std::tm local{};
  if (::localtime_r(&when, &local) == nullptr) return false;
  putU16LE(out->data(), static_cast<std::uint16_t>(local.tm_year + 1900));
  (*out)[2] = static_cast<std::uint8_t>(local.tm_mon + 1);
  (*out)[3] = static_cast<std::uint8_t>(local.tm_mday);
  (*out)[4] = static_cast<std::uint8_t>(local.tm_hour);
  (*out)[5] = static_cast<std::uint8_t>(local.tm_min);
  (*out)[6] = static_cast<std::uint8_t>(local.tm_sec);
  return true;
}

std::uint16_t readFileAttribute(const char* file, const char* name, std::string* value) {
  std::vector<char> room(256);
  for (;;) {
    auto length = static_cast<std::uint16_t>(room.size());
    const std::uint16_t rc = PRXGetEA(file, name, nullptr, room.data(), &length);
    // 111: *length is the room needed.
    if (rc == kAttributeTooLong && length > room.size()) {
      room.resize(length);
      continue;
    }
    if (rc != kAdeOk) return rc;
    value->assign(room.data(), ::strnlen(room.data(), length));
    return kAdeOk;
  }
}

bool newLocalFileBlock(ADECB& adecb) {
  adecb.localFile.reset(new (std::nothrow) LocalFileBlock);
  adecb.savedRequestLength = 0;
  adecb.bufferedBytes = 0;
  return adecb.localFile != nullptr;
}

std::uint16_t prepareLocalStream(ADECB& adecb, const char* options, std::uint32_t flags) {
  LocalFileBlock& block = *adecb.localFile;
  block.sequence = AdeLocalParseSequence(options);
  block.blockMode = (flags & kOpenStreamMode) != 0;
  if (block.blockMode && !block.sequence.relocate) {
    block.state = kLocalRawBlock;
    return kAdeOk;
  }
  try {
    adecb.ioBuffer.assign(kLocalBufferSize, '\0');
    return kAdeOk;
  } catch (const std::bad_alloc&) {
    return kAdeNoMemory;
  }
}

void AdeLocalCleanup(ADECB* adecb) {
  // A put stream's file is its block's: freeing the block closes it and removes the new file.
  if (adecb->localFile && adecb->localFp == adecb->localFile->replacement.file())
    adecb->localFp = nullptr;
  adecb->localFile.reset();
  adecb->ioBuffer = {};
  adecb->savedRequestLength = 0;
  adecb->bufferedBytes = 0;
  if (adecb->localFp != nullptr) std::fclose(adecb->localFp);
  adecb->localFp = nullptr;
}

std::uint16_t AdeLocalClose(ADECB* adecb) {
  if (adecb == nullptr || !adecb->localFile) return kAdeOk;
  std::uint16_t rc = kAdeOk;
  switch (adecb->opcode) {
    case kOpMemberWrite:
      if (adecb->localFp != nullptr) {
        rc = finishLocalPut(*adecb);
        adecb->localFp = nullptr;
        if (adecb->localFile->state & kLocalShortWrite) rc = kLocalDiskFull;
        errno = 0;
        // The new file replaces the old one only now; a put that failed leaves the old one (the
        // cleanup removes the new file).
        if (rc == kAdeOk && !adecb->localFile->replacement.commit())
          rc = errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? kLocalDiskFull : kLocalNoFile;
      }
      break;
    case kOpMemberRead:
    case kOpMemberReadRange:
    case kOpList:
    case kOpLanguageWrite:
      break;
    default:
      rc = kAdeTransportFailed;
  }
  AdeLocalCleanup(adecb);
  return rc;
}

std::uint16_t AdeLocalClosePut(ADECB* adecb, void* dateTimeOut) {
  if (adecb == nullptr || !adecb->localFile || adecb->localFile->path.empty()) return kAdeOk;
  std::string path;
  try {
    path = adecb->localFile->path;
  } catch (const std::bad_alloc&) {
    AdeLocalCleanup(adecb);
    return kAdeNoMemory;
  }
  const std::uint16_t rc = AdeLocalClose(adecb);
  if ((rc == kAdeOk || rc == kLocalChanged) && dateTimeOut != nullptr) {
    LocalDateTime stamp{};
    AdeLocalFileDateTime(path.c_str(), &stamp);
    std::memcpy(dateTimeOut, stamp.data(), stamp.size());
  }
  return rc;
}

}  // namespace merl::request
