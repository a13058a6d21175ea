// The decoder of command message records.

#include "request/streams/lists/command_records.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/request_protocol.h"
#include "request/ktxcreq.h"

namespace merl::request {

namespace {

constexpr std::uint32_t kItemFlags = kCommandIdentifier | kCommandFurtherText | kCommandSeverity;
constexpr std::size_t kTrailerSize = 6;
constexpr std::size_t kSeverityWidth = 3;

// Writes the items one after another into the target, never past it.
class CommandLines {
 public:
  CommandLines(const VariantPolicy& policy, std::span<char> target, XCB* xcb)
      : policy_(policy), target_(target), xcb_(xcb) {}

  std::size_t room() const { return target_.size() - pos_; }
  std::size_t pos() const { return pos_; }
  std::uint16_t result() const { return result_; }

  // The text translated, cut so that `after` bytes of room stay behind it (388).
  void text(std::span<const std::uint8_t> text, std::size_t after) {
    const std::size_t avail = room() > after ? room() - after : 0;
    if (text.size() > avail) {
      text = text.first(avail);
      fail(kAdeRecordCut);
    }
    std::size_t produced = 0;
    const std::uint16_t rc =
        translateInto(policy_, kFromHost, {reinterpret_cast<const char*>(text.data()), text.size()},
                      target_.subspan(pos_, avail), xcb_, &produced);
    if (rc != kAdeOk) fail(rc);
    pos_ += produced;
  }
  // One byte when there is room; its position, or none.
  std::optional<std::size_t> put(char c) {
    if (room() == 0) return std::nullopt;
    target_[pos_] = c;
    return pos_++;
  }
  void bytes(std::span<const std::uint8_t> data) {
    std::memcpy(target_.data() + pos_, data.data(), data.size());
    pos_ += data.size();
  }
  void fail(std::uint16_t rc) {
    if (result_ == kAdeOk) result_ = rc;
  }
  char* data() { return target_.data(); }

 private:
  const VariantPolicy& policy_;
  std::span<char> target_;
  XCB* xcb_;
  std::size_t pos_ = 0;
  std::uint16_t result_ = kAdeOk;
};

std::uint16_t decodeItems(const VariantPolicy& policy, std::uint32_t flags,
                          std::span<const std::uint8_t> record, std::span<char> target, XCB* xcb,
                          const std::function<void(const char*)>& log) {
  ReplyReader reader(policy, record, xcb);
  CommandLines out(policy, target, xcb);
  // The separators that become line feeds once the message has been logged.
  std::vector<std::size_t> lineEnds;
  if (flags & kCommandIdentifier) {
    const auto identifier = reader.llBytes();
    if (reader.rc() != kAdeOk) return reader.rc();
    out.text(identifier, 1);
    if (auto at = out.put(' ')) lineEnds.push_back(*at);
  }
  if (flags & kCommandSeverity) {
    const std::uint32_t severity = reader.u32();
    if (reader.rc() != kAdeOk) return reader.rc();
    if (out.result() == kAdeOk && out.room() > 4) {
      char digits[kSeverityWidth] = {' ', ' ', ' '};
      u32ToDigits(severity, digits, kSeverityWidth);
      out.bytes({reinterpret_cast<const std::uint8_t*>(digits), kSeverityWidth});
      if (auto at = out.put(' ')) lineEnds.push_back(*at);
    }
  }
  if (flags & kCommandText) {
    const auto text = reader.llBytes();
    // The host's bytes behind the text (the message type) go to the caller as they came.
    const auto trailer = reader.bytes(kTrailerSize);
    if (reader.rc() != kAdeOk) return reader.rc();
    if (out.result() == kAdeOk) {
      out.text(text, 1);
      if (auto nul = out.put('\0')) {
        if (out.room() >= kTrailerSize) out.bytes(trailer);
        log(out.data());
        lineEnds.push_back(*nul);
      }
    }
  }
  if (flags & kCommandFurtherText) {
    const auto further = reader.llBytes();
    if (reader.rc() != kAdeOk) return reader.rc();
    if (out.result() == kAdeOk) {
      out.text(further, 1);
      out.put('\0');
    }
  }
  for (std::size_t at : lineEnds) target[at] = '\n';
  if (out.pos() > 0)
    target[out.pos() - 1] = '\0';
  else if (!target.empty())
    target[0] = '\0';
  return out.result();
}

std::uint16_t decodePlain(const VariantPolicy& policy, std::span<const std::uint8_t> record,
                          std::span<char> target, std::uint16_t* outLength, XCB* xcb,
                          const std::function<void(const char*)>& log) {
  ReplyReader reader(policy, record, xcb);
  const auto text = reader.llBytes();
  if (reader.rc() != kAdeOk) return reader.rc();
  if (target.empty()) return kAdeRecordCut;
  CommandLines out(policy, target, xcb);
  out.text(text, 1);
  if (out.result() != kAdeOk && out.result() != kAdeRecordCut) return out.result();
  out.put('\0');
  log(out.data());
  const auto rest = record.subspan(reader.consumed());
  out.bytes(rest.first(std::min(rest.size(), out.room())));
  *outLength = static_cast<std::uint16_t>(out.pos());
  return out.result();
}

}  // namespace

std::uint16_t decodeCommandRecord(const VariantPolicy& policy, std::uint32_t openFlags,
                                  std::span<const std::uint8_t> record, std::span<char> target,
                                  std::uint16_t* outLength, XCB* xcb,
                                  const std::function<void(const char* text)>& log) {
  if (openFlags & kItemFlags) return decodeItems(policy, openFlags, record, target, xcb, log);
  return decodePlain(policy, record, target, outLength, xcb, log);
}

}  // namespace merl::request
