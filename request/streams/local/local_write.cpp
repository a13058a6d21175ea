// Put streams of the workstation-local server: a workstation file written line by line
// (record mode), from blocks of lines (block mode with sequence numbers), or as it comes (block
// mode without them).

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "common/request_protocol.h"
#include "platform/base/byte_order.h"
#include "request/ktxcreq.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/local/local_file_block.h"
#include "request/streams/local/local_server.h"

namespace merl::request {

namespace {

constexpr std::size_t kMaxRecord = 4099;

// Writes bytes to the file: 0 when all went out; 259 when none did; a part written is remembered
// (the close reports 394).
std::uint16_t writeOut(ADECB& adecb, const char* data, std::size_t size) {
  if (size == 0) return kAdeOk;
  const std::size_t n = std::fwrite(data, 1, size, adecb.localFp);
  if (n == size) return kAdeOk;
  if (n == 0) return kAdeLocalWriteFailed;
  adecb.localFile->state |= kLocalShortWrite;
  return kAdeOk;
}

// Writes out the lines gathered in ioBuffer.
std::uint16_t flushGathered(ADECB& adecb) {
  const std::uint16_t rc = writeOut(adecb, adecb.ioBuffer.data(), adecb.savedRequestLength);
  adecb.savedRequestLength = 0;
  return rc;
}

// Adds a line to those gathered in ioBuffer, writing them out first when it would overflow it.
std::uint16_t gather(ADECB& adecb, std::string_view line) {
  std::vector<char>& io = adecb.ioBuffer;
  if (adecb.savedRequestLength + line.size() > io.size()) {
    if (const std::uint16_t rc = flushGathered(adecb); rc != kAdeOk) return rc;
    if (line.size() > io.size()) return writeOut(adecb, line.data(), line.size());
  }
  std::memcpy(io.data() + adecb.savedRequestLength, line.data(), line.size());
  adecb.savedRequestLength = static_cast<std::uint16_t>(adecb.savedRequestLength + line.size());
  return kAdeOk;
}

// One record as one line, its LF behind it (none added when the record ends in LF).
std::uint16_t writeRecordLine(ADECB& adecb, std::string_view record) {
  const LocalSequence& sequence = adecb.localFile->sequence;
  std::string line;
  if (sequence.relocate) {
    relocateForWrite(sequence, record, &line);
    line.push_back('\n');
  } else {
    if (record.size() > kMaxRecord) return kAdeTransportFailed;
    line.assign(record);
    if (line.empty() || line.back() != '\n') line.push_back('\n');
  }
  return writeOut(adecb, line.data(), line.size());
}

// Lines separated by LF (one CR before it dropped), each relocated and gathered; a last line
// without its LF is kept for the next call or the close.
std::uint16_t writeBlock(ADECB& adecb, std::string_view data) {
  LocalFileBlock& block = *adecb.localFile;
  std::string line;
  while (!data.empty()) {
    const std::size_t lf = data.find('\n');
    if (lf == std::string_view::npos) {
      block.keptLine.append(data);
      break;
    }
    block.keptLine.append(data.substr(0, lf));
    data.remove_prefix(lf + 1);
    if (!block.keptLine.empty() && block.keptLine.back() == '\r') block.keptLine.pop_back();
    relocateForWrite(block.sequence, block.keptLine, &line);
    block.keptLine.clear();
    line.push_back('\n');
    if (const std::uint16_t rc = gather(adecb, line); rc != kAdeOk) return rc;
  }
  return kAdeOk;
}

}  // namespace

std::uint16_t AdeLocalOpenWrite(const char* path, const char* options, std::uint32_t flags,
                                const void* stamp, ADECB* adecb) {
  if (adecb == nullptr) return kAdeTransportFailed;
  if (PRXInvalidFileName(path)) return kLocalBadName;
  if (!newLocalFileBlock(*adecb)) return kAdeNoMemory;
  const auto fail = [adecb](std::uint16_t rc) {
    AdeLocalCleanup(adecb);
    return rc;
  };
  LocalFileBlock& block = *adecb->localFile;
  try {
    block.path = path;
  } catch (const std::bad_alloc&) {
    return fail(kAdeNoMemory);
  }
  if (flags & kLocalCheckStamp) {
    if (stamp == nullptr) return fail(kAdeTransportFailed);
    LocalDateTime now{};
    if (const std::uint16_t rc = AdeLocalFileDateTime(path, &now); rc != kAdeOk) return fail(rc);
    const auto* field = static_cast<const std::uint8_t*>(stamp);
    const std::size_t n = getU16BE(field);
    if (n > now.size() || std::memcmp(now.data(), field + 2, n) != 0) return fail(kLocalChanged);
  }
  // The file is written anew beside the old one, which stays until the close commits it.
  if (!block.replacement.open(path)) return fail(kAdeLocalWriteFailed);
  adecb->localFp = block.replacement.file();
  const std::uint16_t rc = prepareLocalStream(*adecb, options, flags);
  return rc == kAdeOk ? rc : fail(rc);
}

std::uint16_t AdeLocalWriteRecord(ADECB* adecb, const void* data, std::uint16_t length,
                                  std::uint16_t* written) {
  if (written != nullptr) *written = 0;
  if (adecb == nullptr || written == nullptr || !adecb->localFile || adecb->localFp == nullptr ||
      (adecb->opcode != kOpMemberWrite && adecb->opcode != kOpLanguageWrite))
    return kAdeTransportFailed;
  if (length == 0) return kAdeOk;
  if (data == nullptr) return kAdeTransportFailed;
  const std::string_view bytes(static_cast<const char*>(data), length);
  const LocalFileBlock& block = *adecb->localFile;
  std::uint16_t rc;
  try {
    if (block.state & kLocalRawBlock)
      rc = writeOut(*adecb, bytes.data(), bytes.size());
    else if (block.blockMode)
      rc = writeBlock(*adecb, bytes);
    else
      rc = writeRecordLine(*adecb, bytes);
  } catch (const std::bad_alloc&) {
    return kAdeNoMemory;
  }
  // A part of the data that did not reach the file counts as nothing written.
  if (rc == kAdeOk && !(block.state & kLocalShortWrite)) *written = length;
  return rc;
}

std::uint16_t finishLocalPut(ADECB& adecb) {
  LocalFileBlock& block = *adecb.localFile;
  if (block.state & kLocalRawBlock) return kAdeOk;
  std::uint16_t rc = flushGathered(adecb);
  if (rc == kAdeOk && !block.keptLine.empty()) {
    std::string line;
    relocateForWrite(block.sequence, block.keptLine, &line);
    rc = writeOut(adecb, line.data(), line.size());
  }
  return rc;
}

}  // namespace merl::request
