// Read streams of the workstation-local server: a workstation file opened for reading, and its
// lines delivered one per call (record mode) or as many as fit (block mode).

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "common/request_protocol.h"
#include "request/ktxcreq.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/local/local_file_block.h"
#include "request/streams/local/local_server.h"

namespace merl::request {

namespace {

enum class Take { kLine, kEnd, kError };

// Takes the next line of the file (its LF, and one CR before it, removed): up to `room` bytes of
// it into `target` (*got of them), the rest skipped (*cut). *last when the file ended the line.
// The line may run across any number of buffer fills.
Take takeLine(ADECB& adecb, char* target, std::size_t room, std::size_t* got, bool* cut,
              bool* last) {
  LocalFileBlock& block = *adecb.localFile;
  char* const io = adecb.ioBuffer.data();
  std::size_t total = 0;
  char lastByte = '\0';
  *got = 0;
  *last = false;
  for (;;) {
    if (block.readPos >= adecb.savedRequestLength) {
      const std::size_t n = std::fread(io, 1, adecb.ioBuffer.size(), adecb.localFp);
      block.readPos = 0;
      adecb.savedRequestLength = static_cast<std::uint16_t>(n);
      if (n == 0) {
        if (std::ferror(adecb.localFp)) return Take::kError;
        if (total == 0) return Take::kEnd;
        *last = true;
        *cut = total > room;
        return Take::kLine;
      }
    }
    const char* from = io + block.readPos;
    const std::size_t available = adecb.savedRequestLength - block.readPos;
    const auto* lf = static_cast<const char*>(std::memchr(from, '\n', available));
    const std::size_t segment = lf ? static_cast<std::size_t>(lf - from) : available;
    const std::size_t copied = std::min(segment, room - *got);
    std::memcpy(target + *got, from, copied);
    *got += copied;
    if (segment > 0) lastByte = from[segment - 1];
    total += segment;
    block.readPos += segment + (lf ? 1 : 0);
    if (lf) {
      const std::size_t content = total - (lastByte == '\r' ? 1 : 0);
      *got = std::min(*got, content);
      *cut = content > room;
      return Take::kLine;
    }
  }
}

// The next record of a stream with sequence numbers moved to the front, into `record`.
Take takeRelocated(ADECB& adecb, std::string* record) {
  LocalFileBlock& block = *adecb.localFile;
  // Columns behind the field are dropped: only the first `end` of a line are kept.
  std::string line(block.sequence.end, '\0');
  std::size_t got = 0;
  bool cut = false;
  bool last = false;
  const Take took = takeLine(adecb, line.data(), line.size(), &got, &cut, &last);
  if (took == Take::kLine)
    relocateForRead(block.sequence, std::string_view(line.data(), got), last, record);
  return took;
}

std::uint16_t readRecordMode(ADECB& adecb, char* buffer, std::uint16_t capacity,
                             std::uint16_t* length) {
  std::size_t got = 0;
  bool cut = false;
  Take took;
  if (adecb.localFile->sequence.relocate) {
    std::string record;
    took = takeRelocated(adecb, &record);
    got = std::min<std::size_t>(record.size(), capacity);
    cut = record.size() > capacity;
    std::memcpy(buffer, record.data(), got);
  } else {
    bool last = false;
    took = takeLine(adecb, buffer, capacity, &got, &cut, &last);
  }
  if (took == Take::kError) return kAdeLocalWriteFailed;
  if (took == Take::kEnd) return kAdeEndOfData;
  *length = static_cast<std::uint16_t>(got);
  return cut ? kAdeRecordCut : kAdeOk;
}

// Whole records, each with its LF, as many as fit; one that does not fit waits for the next
// call, unless it alone is too long for the caller: then it is delivered cut (388).
std::uint16_t readBlockMode(ADECB& adecb, char* buffer, std::uint16_t capacity,
                            std::uint16_t* length) {
  LocalFileBlock& block = *adecb.localFile;
  std::size_t delivered = 0;
  for (;;) {
    if (!block.hasPending) {
      const Take took = takeRelocated(adecb, &block.pendingRecord);
      if (took == Take::kError) return kAdeLocalWriteFailed;
      if (took == Take::kEnd) break;
      block.pendingRecord.push_back('\n');
      block.hasPending = true;
    }
    const std::string& record = block.pendingRecord;
    if (record.size() <= capacity - delivered) {
      std::memcpy(buffer + delivered, record.data(), record.size());
      delivered += record.size();
      block.hasPending = false;
      continue;
    }
    if (delivered > 0) break;
    std::memcpy(buffer, record.data(), capacity);
    block.hasPending = false;
    *length = capacity;
    return kAdeRecordCut;
  }
  *length = static_cast<std::uint16_t>(delivered);
  return delivered > 0 ? kAdeOk : kAdeEndOfData;
}

std::uint16_t readRawBlock(ADECB& adecb, char* buffer, std::uint16_t capacity,
                           std::uint16_t* length) {
  const std::size_t n = std::fread(buffer, 1, capacity, adecb.localFp);
  if (n == 0) return std::ferror(adecb.localFp) ? kAdeLocalWriteFailed : kAdeEndOfData;
  *length = static_cast<std::uint16_t>(n);
  return kAdeOk;
}

}  // namespace

std::uint16_t AdeLocalOpenRead(const char* path, const char* options, std::uint32_t flags,
                               char* info, std::uint16_t infoLength, void* dateTimeOut,
                               ADECB* adecb) {
  if (adecb == nullptr) return kAdeTransportFailed;
  if (PRXInvalidFileName(path)) return kLocalBadName;
  if (!newLocalFileBlock(*adecb)) return kAdeNoMemory;
  const auto fail = [adecb](std::uint16_t rc) {
    AdeLocalCleanup(adecb);
    return rc;
  };
  if (info != nullptr && infoLength != 0 && (flags & kLocalItems))
    if (const std::uint16_t rc = AdeLocalGetFileInfo(path, flags, info, infoLength); rc != kAdeOk)
      return fail(rc);
  adecb->localFp = std::fopen(path, "rbe");
  struct stat st {};
  if (adecb->localFp == nullptr || ::fstat(::fileno(adecb->localFp), &st) != 0 ||
      S_ISDIR(st.st_mode))
    return fail(kAdeLocalWriteFailed);
  if (flags & kLocalCheckStamp) {
    LocalDateTime stamp{};
    if (const std::uint16_t rc = AdeLocalFileDateTime(path, &stamp); rc != kAdeOk) return fail(rc);
    if (dateTimeOut != nullptr) std::memcpy(dateTimeOut, stamp.data(), stamp.size());
  }
  const std::uint16_t rc = prepareLocalStream(*adecb, options, flags);
  return rc == kAdeOk ? rc : fail(rc);
}

std::uint16_t AdeLocalReadRecord(ADECB* adecb, void* buffer, std::uint16_t capacity,
                                 std::uint16_t* length) {
  if (length != nullptr) *length = 0;
  if (adecb == nullptr || length == nullptr || (buffer == nullptr && capacity != 0))
    return kAdeTransportFailed;
  // A command for the workstation only starts the editor: it has no messages to read.
  if (adecb->opcode == kOpCommand) return kAdeEndOfData;
  if (!adecb->localFile) return kAdeTransportFailed;
  char* target = static_cast<char*>(buffer);
  switch (adecb->opcode) {
    case kOpList:
      return readLocalList(*adecb, target, capacity, length);
    case kOpMemberRead:
    case kOpMemberReadRange: {
      if (adecb->localFp == nullptr) return kAdeTransportFailed;
      const LocalFileBlock& block = *adecb->localFile;
      if (block.state & kLocalRawBlock) return readRawBlock(*adecb, target, capacity, length);
      if (block.blockMode) return readBlockMode(*adecb, target, capacity, length);
      return readRecordMode(*adecb, target, capacity, length);
    }
    default:
      return kAdeTransportFailed;
  }
}

}  // namespace merl::request
